#pragma once
// UTF-16 <-> UTF-8. Invalid input never fails: lone surrogates and malformed bytes become U+FFFD.

#include <string>
#include <string_view>

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// A zero-terminated wide text (null reads as empty).
std::string Utf16ToUtf8(const char16_t* text);
// Appends one code point (at most U+10FFFF), as a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& out, char32_t cp);
// ASCII-only helper for literals: each byte becomes one UTF-16 unit.
std::u16string AsciiToUtf16(std::string_view text);
