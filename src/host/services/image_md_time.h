#pragma once
// The time axis of a netCDF cube: CF "units since reference" values turned into OLE Automation
// dates and back. Only units of a fixed length (seconds to weeks) over the Gregorian calendar
// name exact dates; "months since", "years since", other calendars and references before the
// Gregorian reform (year 0 among them) do not, and such an axis stays a plain dimension.

#include <optional>
#include <string>
#include <string_view>

#include "host/com/types.h"

struct CfTimeAxis {
    double referenceDays = 0;  // the reference date on a straight line of days (LinearDays)
    double unitsPerDay = 1;    // 24 for hours, 1440 for minutes, ...
    std::string intervalUnit;  // "Seconds", "Minutes", "Hours" or "Days"
    double intervalScale = 1;  // source units per interval unit (7 for weeks in days)
};

// The axis of a CF units text and calendar attribute (empty: the standard calendar); nothing when
// they name no exact dates.
std::optional<CfTimeAxis> ParseCfTimeUnits(std::string_view units, std::string_view calendar);

// The date of a source value, to the nearest whole second; nothing outside the OLE date range.
std::optional<DATE> OleDateOfCfValue(const CfTimeAxis& axis, double value);

// The source value of a date.
double CfValueOfOleDate(const CfTimeAxis& axis, DATE date);

// A date text "yyyy-MM-ddTHH:mm:ssZ" (also with a date alone, a fraction of a second, without the
// Z, or in double quotes) as an OLE date; nothing for any other text.
std::optional<DATE> ParseDateText(std::string_view text);

// "yyyy-MM-ddTHH:mm:ssZ"; empty for a date outside the OLE range.
std::string DateText(DATE date);
