#pragma once
// Small text helpers of the GetCoverage code: ASCII case-insensitive comparison and splitting.

#include <string>
#include <string_view>
#include <vector>

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Splits at every separator; an empty text gives one empty part.
std::vector<std::u16string_view> SplitText(std::u16string_view text, char16_t separator);
