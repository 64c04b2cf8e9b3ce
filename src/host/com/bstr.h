#pragma once
// BSTR: length-prefixed UTF-16 text. The pointer addresses the first character; the 32-bit
// byte length sits just before it and a terminating zero just after the last character.

#include <string>
#include <string_view>

#include "host/com/types.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t byteLength);
void SysFreeString(BSTR text);
std::uint32_t SysStringLen(BSTR text);
std::uint32_t SysStringByteLen(BSTR text);
// Replaces *target with a copy of text (null text frees it); false when memory is exhausted.
bool SysReAllocString(BSTR* target, const OLECHAR* text);

// Length of a zero-terminated wide text (0 for null).
std::size_t WideLength(const OLECHAR* text);

// Convenience views and makers.
inline std::u16string_view BstrView(BSTR text) {
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}
BSTR SysAllocStringView(std::u16string_view text);
