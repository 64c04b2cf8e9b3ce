#pragma once
// How the fake host objects hand out a text.

#include <string>

#include "host/com/bstr.h"
#include "host/com/com.h"

namespace fakes {

inline HRESULT CopyText(const std::u16string& text, BSTR* out) {
    *out = SysAllocStringView(text);
    return S_OK;
}

}  // namespace fakes
