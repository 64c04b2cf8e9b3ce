#include "host/time/ole_date.h"

#include <chrono>
#include <cmath>

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr double kSecondsPerDay = 86400.0;
// 0100-01-01 and 9999-12-31 as OLE day numbers.
constexpr double kFirstOleDay = -657434.0;
constexpr double kLastOleDay = 2958465.0;
constexpr int kLastYear = 9999;
// Lets a half second that the double lost a few bits of still round up.
constexpr double kRoundingSlack = 1e-6;

sys_days OleEpoch() {
    return sys_days(
        year_month_day(std::chrono::year(1899), std::chrono::month(12), std::chrono::day(30)));
}

}  // namespace

bool IsValidOleDate(DATE date) {
    if (!std::isfinite(date)) return false;
    return date > kFirstOleDay - 1.0 && date < kLastOleDay + 1.0;
}

double LinearDays(DATE date) {
    const double whole = std::trunc(date);
    return whole + std::fabs(date - whole);
}

std::optional<CalendarTime> CalendarFromOleDate(DATE date) {
    if (!IsValidOleDate(date)) return std::nullopt;
    const double whole = std::trunc(date);
    auto dayNumber = static_cast<std::int64_t>(whole);
    auto seconds = static_cast<std::int64_t>(
        std::llround(std::fabs(date - whole) * kSecondsPerDay + kRoundingSlack));
    if (seconds >= static_cast<std::int64_t>(kSecondsPerDay)) {
        ++dayNumber;
        seconds -= static_cast<std::int64_t>(kSecondsPerDay);
    }
    const year_month_day calendar(OleEpoch() + days(dayNumber));
    CalendarTime result;
    result.year = static_cast<int>(calendar.year());
    if (result.year > kLastYear) return std::nullopt;
    result.month = static_cast<int>(static_cast<unsigned>(calendar.month()));
    result.day = static_cast<int>(static_cast<unsigned>(calendar.day()));
    result.hour = static_cast<int>(seconds / 3600);
    result.minute = static_cast<int>(seconds / 60 % 60);
    result.second = static_cast<double>(seconds % 60);
    return result;
}

std::optional<DATE> OleDateFromCalendar(const CalendarTime& time) {
    if (time.year < 1 || time.year > kLastYear || time.month < 1 || time.month > 12 ||
        time.day < 1 || time.day > 31)
        return std::nullopt;
    const year_month_day calendar(std::chrono::year(time.year),
                                  std::chrono::month(static_cast<unsigned>(time.month)),
                                  std::chrono::day(static_cast<unsigned>(time.day)));
    if (!calendar.ok()) return std::nullopt;
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 ||
        !(time.second >= 0.0 && time.second < 60.0))
        return std::nullopt;
    const auto dayNumber = static_cast<double>((sys_days(calendar) - OleEpoch()).count());
    const double secondsOfDay = time.hour * 3600.0 + time.minute * 60.0 + time.second;
    const double fraction = secondsOfDay / kSecondsPerDay;
    const DATE date = dayNumber >= 0.0 ? dayNumber + fraction : dayNumber - fraction;
    if (!IsValidOleDate(date)) return std::nullopt;
    return date;
}
