#pragma once
// ZoCreateXML: the core library's way to make an empty XML document object.

#include "host/xml/interfaces.h"

// A new empty document; E_POINTER for a null out pointer, E_OUTOFMEMORY when it cannot be made.
HRESULT ZoCreateXML(IXmlDocument** document);
