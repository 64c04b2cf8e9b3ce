#pragma once
// Factories of the host's core objects (the class table of object_factory.cpp lists them).

#include "host/com/types.h"

HRESULT CreatePropertySet(REFIID riid, void** object);
HRESULT CreateMemoryStream(REFIID riid, void** object);
HRESULT CreateStringList(REFIID riid, void** object);
HRESULT CreateLongList(REFIID riid, void** object);
HRESULT CreateTimer(REFIID riid, void** object);
