#pragma once
// Class identifiers of the workspace objects, created through ZoCreateInstance.

#include "host/com/types.h"

// IWorkspaceFactory
inline constexpr CLSID CLSID_FileWorkspaceFactory = {
    0x24F45D1D, 0x7C31, 0x4785, {0xA7, 0xA4, 0x3A, 0x93, 0x73, 0xE2, 0x80, 0x53}};
