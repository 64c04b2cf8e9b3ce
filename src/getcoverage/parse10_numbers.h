#pragma once
// Lenient number reading of the 1.0.0 parameters: text that is not a number reads as 0, as the
// C scanning functions leave it. What cannot be a sound value is flagged so that the parser
// refuses it: NaN and infinity, and integers beyond 32 bits.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct LenientInteger {
    std::int32_t value = 0;
    bool overflow = false;  // digits beyond the 32-bit range
};

// Leading blanks, an optional sign and the leading decimal digits; 0 when there are none.
LenientInteger ReadLenientInteger(std::u16string_view text);

// Leading blanks and the longest decimal number at the start; 0.0 when nothing converts. NaN and
// infinity are returned as read so that the caller can refuse them.
double ReadLenientDouble(std::u16string_view text);

// Reads up to four numbers like "%lf,%lf,%lf,%lf" (separator ',') or "%lf %lf" (separator ' ',
// any run of blanks): stops at the first one that does not convert, the rest stay 0.0.
struct ScannedNumbers {
    std::array<double, 4> values{};
    int converted = 0;
    bool AllFinite() const;
};
ScannedNumbers ScanNumbers(std::u16string_view text, std::size_t count, char16_t separator);

// Output size from a resolution: the integer part of span / resolution + 0.6. Empty when that
// does not fit a positive 32-bit integer or is not finite.
std::optional<std::int32_t> SizeFromResolution(double span, double resolution);
