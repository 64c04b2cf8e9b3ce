#pragma once
// Splitting of parameter texts that keeps empty items (positions matter to the callers).

#include <string_view>
#include <vector>

// Splits at every separator; an empty text gives one empty part.
std::vector<std::u16string_view> SplitText(std::u16string_view text, char16_t separator);
