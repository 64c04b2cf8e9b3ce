#pragma once
// A COM result as "0x80004005" for messages.

#include <cstdio>
#include <string>

#include "host/com/types.h"

inline std::string HResultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}
