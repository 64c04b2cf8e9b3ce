#include "getcoverage/parse10_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::size_t SkipBlanks(std::u16string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// Reads one decimal number at text[at...]; returns the characters consumed (0 when none).
std::size_t ReadDouble(std::u16string_view text, std::size_t at, double* value) {
    const std::size_t start = SkipBlanks(text, at);
    std::string ascii;
    for (std::size_t i = start; i < text.size() && text[i] < 0x80 && !IsBlank(text[i]) &&
                                text[i] != u',';
         ++i)
        ascii += static_cast<char>(text[i]);
    std::size_t sign = 0;
    if (!ascii.empty() && ascii[0] == '+') sign = 1;
    if (sign == 1 && ascii.size() > 1 && ascii[1] == '-') return 0;
    const char* first = ascii.data() + sign;
    const auto result = std::from_chars(first, ascii.data() + ascii.size(), *value);
    if (result.ec == std::errc::invalid_argument) return 0;
    if (result.ec == std::errc::result_out_of_range) *value = std::numeric_limits<double>::infinity();
    return start - at + sign + static_cast<std::size_t>(result.ptr - first);
}

}  // namespace

LenientInteger ReadLenientInteger(std::u16string_view text) {
    LenientInteger result;
    std::size_t at = SkipBlanks(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            result.overflow = true;
            return result;
        }
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        result.overflow = true;
        return result;
    }
    result.value = static_cast<std::int32_t>(value);
    return result;
}

double ReadLenientDouble(std::u16string_view text) {
    double value = 0.0;
    if (ReadDouble(text, 0, &value) == 0) return 0.0;
    return value;
}

bool ScannedNumbers::AllFinite() const {
    for (double value : values)
        if (!std::isfinite(value)) return false;
    return true;
}

ScannedNumbers ScanNumbers(std::u16string_view text, std::size_t count, char16_t separator) {
    ScannedNumbers scanned;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && i < scanned.values.size(); ++i) {
        if (i > 0) {
            if (separator == u' ') {
                // "%lf %lf": the blank in the format matches any run of blanks, also none.
                at = SkipBlanks(text, at);
            } else {
                if (at >= text.size() || text[at] != separator) break;
                ++at;
            }
        }
        double value = 0.0;
        const std::size_t used = ReadDouble(text, at, &value);
        if (used == 0) break;
        scanned.values[i] = value;
        scanned.converted = static_cast<int>(i + 1);
        at += used;
    }
    return scanned;
}

std::optional<std::int32_t> SizeFromResolution(double span, double resolution) {
    const double size = std::floor(span / resolution + 0.6);
    if (!std::isfinite(size) || size < 1.0 ||
        size > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(size);
}
