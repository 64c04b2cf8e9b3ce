#pragma once
// OLE Automation dates and calendar time (UTC).
//
// An OLE date counts days since 1899-12-30 00:00; its fraction is the time of day, counted
// forward from midnight also for negative dates (-1.25 is 1899-12-29 06:00). So OLE dates are
// not monotonic below zero; comparisons go through LinearDays.

#include <cstdint>
#include <optional>

#include "host/com/types.h"

struct CalendarTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0.0;  // may carry a fraction

    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// True for a finite date within 0100-01-01 00:00:00 .. 9999-12-31 23:59:59.999.
bool IsValidOleDate(DATE date);

// Days since 1899-12-30 00:00 on a straight time line (1899-12-29 06:00 is -0.75).
double LinearDays(DATE date);

// The calendar time of a date rounded to the nearest whole second; empty for an invalid date
// or one that rounds past 9999-12-31 23:59:59.
std::optional<CalendarTime> CalendarFromOleDate(DATE date);

// The date of a calendar time; empty when the fields name no calendar time (month 13,
// February 30, hour 24, second 60, ...) or lie outside the OLE date range.
std::optional<DATE> OleDateFromCalendar(const CalendarTime& time);
