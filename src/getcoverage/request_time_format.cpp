#include <algorithm>

#include "getcoverage/coverage_request.h"
#include "getcoverage/request_text.h"
#include "getcoverage/request_time.h"

namespace {

constexpr std::int32_t kUnclassifiedTime = 18;
constexpr std::int32_t kFractionalSeconds = 6;

std::size_t CountNonEmptyParts(std::u16string_view text, char16_t separator) {
    const auto parts = SplitText(text, separator);
    return static_cast<std::size_t>(
        std::count_if(parts.begin(), parts.end(), [](auto part) { return !part.empty(); }));
}

}  // namespace

std::int32_t TimeFormatCode(std::u16string_view text) {
    if (CountNonEmptyParts(text, u' ') < 2) {
        const std::size_t dateParts = CountNonEmptyParts(text, u'-');
        return dateParts > 1 ? static_cast<std::int32_t>(7 - dateParts) : kUnclassifiedTime;
    }
    const std::size_t dot = text.find(u'.');
    if (dot != std::u16string_view::npos && dot > 0) return kFractionalSeconds;
    return static_cast<std::int32_t>(4 - static_cast<std::int32_t>(SplitText(text, u':').size()));
}

std::optional<TimeParameterParts> SplitTimeParameter(std::u16string_view text) {
    std::u16string blanked(text);
    std::replace(blanked.begin(), blanked.end(), u'T', u' ');
    std::replace(blanked.begin(), blanked.end(), u'Z', u' ');

    const auto parts = SplitText(blanked, u'/');
    TimeParameterParts result;
    if (parts.size() == 1) {
        result.start = std::u16string(SplitText(parts[0], u',').front());
    } else if (parts.size() <= 3) {
        result.start = std::u16string(parts[0]);
        result.end = std::u16string(parts[1]);
    } else {
        return std::nullopt;
    }
    if (result.start.empty()) return std::nullopt;
    return result;
}
