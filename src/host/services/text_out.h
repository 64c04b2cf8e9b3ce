#pragma once
// A text handed out through a BSTR out argument.

#include <string_view>

#include "host/com/bstr.h"

// E_POINTER for a null out argument, E_OUTOFMEMORY when the copy cannot be made.
inline HRESULT CopyTextOut(std::u16string_view text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringView(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}
