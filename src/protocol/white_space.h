#pragma once
// White-space trimming of request texts (blank, tab, line feed, carriage return, vertical tab,
// form feed).

#include <string_view>

bool IsWhiteSpace(char16_t c);
std::u16string_view TrimWhiteSpace(std::u16string_view text);
std::u16string_view TrimLeadingWhiteSpace(std::u16string_view text);
