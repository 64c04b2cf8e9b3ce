/*
 * Converts intervals and unit names into ISO 8601 durations, day-based factors, unit labels and
 * step counts. IntervalDuration works from a unit code, or from a date pattern when there is none,
 * while IntervalInDays and TimeAxisSteps both rest on UnitsPerDay. DimensionUnit finds the unit's
 * name in a property set. No state is shared, and unrecognized input gets a fallback value instead
 * of an error.
 */
#include "eo/time_units.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "host/core/interfaces.h"
#include "host/core/narrow_format.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"

namespace {

constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerHour = 3600;
constexpr double kSecondsPerDay = 86400;
constexpr double kDaysPerWeek = 7;

bool IsWhole(double value) {
    // NaN compares unequal to itself and so is not whole; an infinite value is whole and relies on
    // the saturation in TruncatedInt.
    return std::floor(value) == value;
}

// n truncated to a 32-bit integer (saturating instead of overflowing).
int TruncatedInt(double value) {
    // True only for NaN. Converting NaN or an out-of-range double to an integer is undefined in
    // C++, so these cases are settled before the cast.
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<int>(value);
}

// "%d" of a whole value, "%f" (six decimals) otherwise, between prefix and designator.
std::string InUnit(const char* prefix, double value, char designator) {
    // With "PT" and 'S', 5 gives "PT5S" and 1.5 gives "PT1.500000S".
    if (IsWhole(value)) return FormatNarrowText("%s%d%c", prefix, TruncatedInt(value), designator);
    return FormatNarrowText("%s%f%c", prefix, value, designator);
}

// A step in seconds, rounded to microseconds so that products like 0.1 x 3600 stay whole.
std::string InSeconds(double seconds) {
    double rounded = std::round(seconds * 1e6) / 1e6;
    // The limit lies just below 2^53, up to which a double holds every integer exactly, and well
    // within long long.
    if (IsWhole(rounded) && std::fabs(rounded) < 9e15)
        return FormatNarrowText("PT%lldS", static_cast<long long>(rounded));
    return FormatNarrowText("PT%fS", rounded);
}

std::string FromPattern(std::u16string_view pattern) {
    // A pattern gives a step of one of its smallest unit; patterns other than these three give no
    // duration.
    if (EqualsIgnoreAsciiCase(pattern, u"YYYY")) return "P1Y";
    if (EqualsIgnoreAsciiCase(pattern, u"YYYYMM")) return "P1M";
    if (EqualsIgnoreAsciiCase(pattern, u"YYYYMMDD")) return "P1D";
    return {};
}

std::u16string TextProperty(IPropertySet* properties, std::u16string_view name) {
    zo::BString key(name);
    zo::Variant value;
    if (properties == nullptr || FAILED(properties->GetProperty(key.Get(), value.Out()))) return {};
    return std::u16string(value.Text());
}

bool IsTextProperty(IPropertySet* properties, std::u16string_view name) {
    zo::BString key(name);
    zo::Variant value;
    return properties != nullptr && SUCCEEDED(properties->GetProperty(key.Get(), value.Out())) &&
           value.IsText();
}

}  // namespace

std::string IntervalDuration(double interval, LONG unitCode, std::u16string_view pattern) {
    if (unitCode < 1) return FromPattern(pattern);
    // Minutes, hours and days keep their unit when whole and otherwise turn into seconds: 2 hours
    // give "PT2H", 1.5 hours give "PT5400S".
    const bool whole = IsWhole(interval);
    switch (unitCode) {
        case kIntervalSeconds:
            return InUnit("PT", interval, 'S');
        case kIntervalMinutes:
            return whole ? InUnit("PT", interval, 'M') : InSeconds(interval * kSecondsPerMinute);
        case kIntervalHours:
            return whole ? InUnit("PT", interval, 'H') : InSeconds(interval * kSecondsPerHour);
        case kIntervalDays:
            return whole ? InUnit("P", interval, 'D') : InSeconds(interval * kSecondsPerDay);
        case kIntervalWeeks: {
            // Weeks are expressed in days: 2 weeks give "P14D", while 1.5 weeks are 10.5 days and
            // give "PT907200S".
            double days = interval * kDaysPerWeek;
            return IsWhole(days) ? InUnit("P", days, 'D') : InSeconds(days * kSecondsPerDay);
        }
        // Months and years have no fixed length in seconds, so fractions stay in the unit: 0.5
        // gives "P0.500000M".
        case kIntervalMonths:
            return InUnit("P", interval, 'M');
        case kIntervalYears:
            return InUnit("P", interval, 'Y');
        default:
            return {};
    }
}

double UnitsPerDay(std::u16string_view unitName) {
    // A year counts as 365 days and a month as 30. Any name not listed, "Days" included, falls
    // through to 1, so the result is never zero and can be divided by.
    if (EqualsIgnoreAsciiCase(unitName, u"Years")) return 1.0 / 365;
    if (EqualsIgnoreAsciiCase(unitName, u"Months")) return 1.0 / 30;
    if (EqualsIgnoreAsciiCase(unitName, u"Hours")) return 24;
    if (EqualsIgnoreAsciiCase(unitName, u"Minutes")) return 1440;
    if (EqualsIgnoreAsciiCase(unitName, u"Seconds")) return 86400;
    return 1;
}

std::u16string DimensionUnit(IPropertySet* dimension, bool regularIntervals, bool isTime) {
    std::u16string_view name = kDimensionUnitProperty;
    // The first property counts only if it has text and the dimension is neither regular nor time.
    // Otherwise the interval unit is taken, and the fallback property when that is empty too.
    if (TextProperty(dimension, name).empty() || regularIntervals || isTime) {
        name = kDimensionIntervalUnitProperty;
        if (TextProperty(dimension, name).empty()) name = kDimensionFallbackUnitProperty;
    }
    // Checks the type of the property finally chosen; one that is absent or not text gives the
    // fixed word.
    if (!IsTextProperty(dimension, name)) return u"UnKnown";
    return TextProperty(dimension, name);
}

bool IsTimeDimension(std::u16string_view dimensionName) {
    return EqualsIgnoreAsciiCase(dimensionName, kTimeDimensionName);
}

std::u16string UomLabel(std::u16string_view unit) {
    std::u16string label(unit);
    // Each character is replaced singly, so the length stays the same: "days since 1900" becomes
    // "days_since_1900".
    for (char16_t& c : label)
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u':') c = u'_';
    return label;
}

double IntervalInDays(double interval, std::u16string_view unitName) {
    // 6 hours are 6 / 24 = 0.25 days.
    return interval / UnitsPerDay(unitName);
}

LONG TimeAxisSteps(double minimum, double maximum, double interval, std::u16string_view unitName) {
    // Written as a negation so that NaN is refused along with zero and negative intervals, which
    // keeps the division below valid.
    if (!(interval > 0)) return 0;
    // With minimum and maximum in days, 0 to 2 at an interval of 6 hours gives 2 x 24 / 6 = 8.
    // This counts the steps, not the positions, and an incomplete last step is dropped.
    return TruncatedInt((maximum - minimum) * UnitsPerDay(unitName) / interval);
}
