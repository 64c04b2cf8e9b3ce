#pragma once
// ASCII case-insensitive comparison of wide and narrow text. Only A-Z and a-z fold; every
// other character compares by value.

#include <cstddef>
#include <string_view>

constexpr char16_t AsciiToLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
constexpr char AsciiToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
// Negative, 0 or positive like wcscmp, comparing lower-cased characters.
int CompareIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool StartsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view prefix);
// Position of the first match, or npos.
std::size_t FindIgnoreAsciiCase(std::u16string_view text, std::u16string_view needle,
                                std::size_t from = 0);
