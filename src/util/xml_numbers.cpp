#include "util/xml_numbers.h"

#include <charconv>
#include <system_error>

namespace {

// std::to_chars formats as printf does under the C locale, independent of the current one.
template <class... Options>
std::string ToChars(Options... options) {
    // A fixed double with six decimals needs at most 309 digits, a sign, a point and six more.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, options...);
    if (error != std::errc()) return std::string();
    return std::string(buffer, end);
}

}  // namespace

std::string FormatG18(double value) {
    return ToChars(value, std::chars_format::general, 18);
}
std::string FormatG15(double value) {
    return ToChars(value, std::chars_format::general, 15);
}
std::string FormatInt(std::int64_t value) {
    return ToChars(value);
}
std::string FormatLf(double value) {
    return ToChars(value, std::chars_format::fixed, 6);
}
std::string FormatF(double value) {
    return FormatLf(value);
}

std::string JoinG18(const std::vector<double>& values) {
    std::string text;
    for (double value : values) {
        if (!text.empty()) text += ' ';
        text += FormatG18(value);
    }
    return text;
}
