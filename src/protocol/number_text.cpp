#include "protocol/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "protocol/white_space.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The length of a run of digits at text[at...].
std::size_t Digits(std::u16string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end - at;
}

// True when the whole text is sign, mantissa (digits, fraction or both) and exponent.
bool IsNumberText(std::u16string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
    const std::size_t whole = Digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == u'.') {
        ++at;
        fraction = Digits(text, at);
        at += fraction;
    }
    if (whole == 0 && fraction == 0) return false;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
        const std::size_t exponent = Digits(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

}  // namespace

std::optional<std::int32_t> ReadLeadingInteger(std::u16string_view text) {
    text = TrimLeadingWhiteSpace(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    const std::size_t digits = Digits(text, at);
    if (digits == 0) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > kMax + 1) return std::nullopt;
    }
    if (!negative && magnitude > kMax) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<double> ReadNumber(std::u16string_view text) {
    text = TrimWhiteSpace(text);
    if (!IsNumberText(text)) return std::nullopt;
    // The checked text is ASCII; from_chars takes no "+" and never looks at the locale.
    if (text.front() == u'+') text.remove_prefix(1);
    const std::string ascii(text.begin(), text.end());
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ReadWholeNumber(std::u16string_view text) {
    const std::optional<double> value = ReadNumber(text);
    if (!value || std::trunc(*value) != *value) return std::nullopt;
    if (*value < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        *value > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::vector<double>> ReadNumberList(std::u16string_view text, char16_t separator) {
    std::vector<double> values;
    const bool blanks = separator == u' ';
    if (blanks) text = TrimWhiteSpace(text);
    while (true) {
        std::size_t end = 0;
        if (blanks) {
            while (end < text.size() && !IsWhiteSpace(text[end])) ++end;
        } else {
            end = text.find(separator);
            if (end == std::u16string_view::npos) end = text.size();
        }
        const std::optional<double> value = ReadNumber(text.substr(0, end));
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (end == text.size()) return values;
        text.remove_prefix(end + 1);
        if (blanks) text = TrimWhiteSpace(text);
    }
}
