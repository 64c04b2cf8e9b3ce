#pragma once
// UTF-16 <-> UTF-8. Invalid input never fails: lone surrogates and malformed bytes become U+FFFD.

#include <string>
#include <string_view>

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// A zero-terminated wide text (null reads as empty).
std::string Utf16ToUtf8(const char16_t* text);
// ASCII-only helper for literals: each byte becomes one UTF-16 unit.
std::u16string AsciiToUtf16(std::string_view text);
