#pragma once
// Factories of the host's XML object classes (also reached through ZoCreateInstance).

#include "host/com/com.h"

HRESULT CreateXmlTextStream(REFIID riid, void** object);
HRESULT CreateXmlReader(REFIID riid, void** object);
HRESULT CreateXmlDocument(REFIID riid, void** object);
