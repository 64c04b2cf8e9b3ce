// CF time units and the dates of their values.
#include "host/services/image_md_time.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/time/ole_date.h"

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 may be.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Returns a view into the caller's characters, not a copy, so that text must outlive the result. A
// text of blanks only becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Unused places in names are null, so a search must test for that before comparing.
struct UnitName {
    const char* names[5];
    double unitsPerDay;
    const char* intervalUnit;
    double intervalScale;
};

// A day is one seventh of a week, so weeks carry 1/7 in both scales: 2 weeks divided by 1/7 are 14
// days, and their interval unit is "Days".
constexpr UnitName kUnits[] = {
    {{"seconds", "second", "secs", "sec", "s"}, 86400.0, "Seconds", 1},
    {{"minutes", "minute", "mins", "min", nullptr}, 1440.0, "Minutes", 1},
    {{"hours", "hour", "hrs", "hr", "h"}, 24.0, "Hours", 1},
    {{"days", "day", "d", nullptr, nullptr}, 1.0, "Days", 1},
    {{"weeks", "week", nullptr, nullptr, nullptr}, 1.0 / 7.0, "Days", 1.0 / 7.0},
};

// A date "Y-M-D", optionally followed by "T" or blanks and "h:m[:s]", and a zone "Z", "UTC" or
// "+00:00"/"+0000" (any other zone offset is refused rather than guessed at).
std::optional<CalendarTime> ParseCalendar(std::string_view text) {
    // sscanf needs a terminated string, which a view does not promise. The views taken below point
    // into this copy.
    const std::string owned(Trim(text));
    CalendarTime time;
    int used = 0;
    if (std::sscanf(owned.c_str(), "%d-%d-%d%n", &time.year, &time.month, &time.day, &used) != 3)
        return std::nullopt;
    // %n stored how many characters the date took and does not count in sscanf's result, hence the
    // 3 above. For "2000-1-1 12:00" used is 8 and the rest is " 12:00".
    std::string_view rest = std::string_view(owned).substr(static_cast<size_t>(used));
    // The small "t" matters because ParseCfTimeUnits passes its text in lower case.
    if (!rest.empty() && (rest.front() == 'T' || rest.front() == 't' || rest.front() == ' ')) {
        rest.remove_prefix(1);
        rest = Trim(rest);
        const std::string clock(rest);
        int hour = 0, minute = 0, clockUsed = 0;
        double second = 0;
        if (clock.empty() || !std::isdigit(static_cast<unsigned char>(clock.front()))) {
            // no time of day: a zone may follow
        } else if (std::sscanf(clock.c_str(), "%d:%d:%lf%n", &hour, &minute, &second, &clockUsed) == 3 ||
            std::sscanf(clock.c_str(), "%d:%d%n", &hour, &minute, &clockUsed) == 2) {
            // The form with seconds is tried first. For "06:30Z" it reads only two fields, so the
            // shorter form decides, with clockUsed 5 and "Z" left as the zone.
            time.hour = hour;
            time.minute = minute;
            time.second = second;
            rest.remove_prefix(static_cast<size_t>(clockUsed));
        } else {
            // A text that starts with a digit but has no minutes, such as "12", is refused.
            return std::nullopt;
        }
    }
    // Whatever is left must be a known spelling of UTC or nothing at all, so trailing text of any
    // other kind also refuses the date.
    const std::string zone = Lower(Trim(rest));
    if (!zone.empty() && zone != "z" && zone != "utc" && zone != "+00:00" && zone != "+0000" &&
        zone != "+00" && zone != "0" && zone != "00:00")
        return std::nullopt;
    // %lf accepts "nan" and "inf" as numbers, so the seconds need this test.
    if (!std::isfinite(time.second)) return std::nullopt;
    return time;
}

double RoundToSecond(double days) { return std::round(days * 86400.0) / 86400.0; }

// The OLE date of a day count on the straight line.
std::optional<DATE> OleOfLinear(double linear) {
    if (!std::isfinite(linear)) return std::nullopt;
    double ole = linear;
    // Before day zero an OLE date counts the time of day away from zero, though time still runs
    // forward. Linear -1.25 has the floor -2 and a time of 0.75, which gives -2.75: 18:00 on day
    // -2.
    if (linear < 0) {
        const double day = std::floor(linear);
        ole = day == linear ? linear : day - (linear - day);
    }
    // Through the calendar, so that a date and its text give back the same double.
    std::optional<CalendarTime> calendar = CalendarFromOleDate(ole);
    if (!calendar) return std::nullopt;
    return OleDateFromCalendar(*calendar);
}

}  // namespace

std::optional<CfTimeAxis> ParseCfTimeUnits(std::string_view units, std::string_view calendar) {
    // An empty name passes as the standard calendar. Names such as "noleap" or "360_day" are
    // refused, because their day counts do not match the Gregorian calendar.
    const std::string calendarName = Lower(Trim(calendar));
    const bool proleptic = calendarName == "proleptic_gregorian";
    if (!calendarName.empty() && calendarName != "standard" && calendarName != "gregorian" && !proleptic)
        return std::nullopt;
    const std::string text = Lower(Trim(units));
    const size_t since = text.find(" since ");
    if (since == std::string::npos) return std::nullopt;
    const std::string unit(Trim(std::string_view(text).substr(0, since)));
    CfTimeAxis axis;
    bool known = false;
    for (const UnitName& entry : kUnits) {
        for (const char* name : entry.names) {
            if (name != nullptr && unit == name) {
                axis.unitsPerDay = entry.unitsPerDay;
                axis.intervalUnit = entry.intervalUnit;
                axis.intervalScale = entry.intervalScale;
                known = true;
            }
        }
    }
    if (!known) return std::nullopt;
    // The 7 is the length of " since " with both blanks. In "hours since 1900-01-01" it is found
    // at 5, so the reference starts at 12.
    std::optional<CalendarTime> reference = ParseCalendar(std::string_view(text).substr(since + 7));
    if (!reference) return std::nullopt;
    // The standard calendar is Julian before 1582-10-15: a reference there names no date of ours.
    if (!proleptic && (reference->year < 1582 || (reference->year == 1582 && (reference->month < 10 ||
                                                    (reference->month == 10 && reference->day < 15)))))
        return std::nullopt;
    std::optional<DATE> referenceDate = OleDateFromCalendar(*reference);
    if (!referenceDate) return std::nullopt;
    // Kept as linear days because values are added to it, and OLE dates cannot simply be added
    // across day zero.
    axis.referenceDays = LinearDays(*referenceDate);
    return axis;
}

std::optional<DATE> OleDateOfCfValue(const CfTimeAxis& axis, double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // For "hours since 1900-01-01" the reference is day 2, so the value 36 gives 2 + 36 / 24 =
    // 3.5, noon on 1900-01-02.
    return OleOfLinear(RoundToSecond(axis.referenceDays + value / axis.unitsPerDay));
}

// The inverse of OleDateOfCfValue, without rounding: 3.5 gives (3.5 - 2) * 24 = 36 again. A source
// value between two seconds comes back as that of the nearest second.
double CfValueOfOleDate(const CfTimeAxis& axis, DATE date) {
    return (LinearDays(date) - axis.referenceDays) * axis.unitsPerDay;
}

std::optional<DATE> ParseDateText(std::string_view text) {
    text = Trim(text);
    // The quotes go only as a pair; the length test keeps a single quote mark from counting as
    // both.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::optional<CalendarTime> calendar = ParseCalendar(text);
    if (!calendar) return std::nullopt;
    // The fraction is split off and added back on the linear scale, so that rounding can carry:
    // 12:00:59.7 becomes 12:01:00.
    const double fraction = calendar->second - std::floor(calendar->second);
    calendar->second = std::floor(calendar->second);
    std::optional<DATE> whole = OleDateFromCalendar(*calendar);
    if (!whole) return std::nullopt;
    if (fraction == 0) return whole;
    return OleOfLinear(RoundToSecond(LinearDays(*whole) + fraction / 86400.0));
}

std::string DateText(DATE date) {
    std::optional<CalendarTime> calendar = CalendarFromOleDate(date);
    if (!calendar) return {};
    char buffer[40];
    // The cast drops any fraction of a second. A four-digit year makes 20 characters, well within
    // the buffer.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", calendar->year, calendar->month,
                  calendar->day, calendar->hour, calendar->minute, static_cast<int>(calendar->second));
    return buffer;
}
