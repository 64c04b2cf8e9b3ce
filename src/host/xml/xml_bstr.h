#pragma once
// Hands UTF-8 text out as a new BSTR, as every XML object's out texts are.

#include <string_view>

#include "host/com/com.h"

// E_POINTER for a null out pointer, E_OUTOFMEMORY when the copy cannot be made.
HRESULT HandOutUtf8(std::string_view text, BSTR* out);
