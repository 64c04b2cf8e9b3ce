#pragma once
// Durations of time intervals and the units of dimension axes.

#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/services/image_interfaces.h"

struct IPropertySet;

// Interval unit codes of an image service's time description.
enum TimeIntervalUnit : LONG {
    kIntervalSeconds = 2,
    kIntervalMinutes = 3,
    kIntervalHours = 4,
    kIntervalDays = 5,
    kIntervalWeeks = 6,
    kIntervalMonths = 7,
    kIntervalYears = 8,
};

// The ISO 8601 duration (xs:duration) of a regular time step: interval in unitCode, or, for a
// code below 1, the step the time value format implies ("YYYY" a year, "YYYYMM" a month,
// "YYYYMMDD" a day, letter case ignored). Empty when there is none (codes 1 and above 8,
// other patterns). Steps xs:duration cannot write in their own unit (weeks, fractions of
// minutes, hours and days) are written exactly in days or seconds.
std::string IntervalDuration(double interval, LONG unitCode, std::u16string_view pattern);

// Units of a dimension per day: "Years" 1/365, "Months" 1/30, "Hours" 24, "Minutes" 1440,
// "Seconds" 86400 (letter case ignored); 1 for days and anything else.
double UnitsPerDay(std::u16string_view unitName);

// The property names of a dimension's description.
inline constexpr std::u16string_view kDimensionUnitProperty = RasterDB::c_name_MdInfo_Dimension_Unit;
inline constexpr std::u16string_view kDimensionIntervalUnitProperty =
    RasterDB::c_name_MdInfo_Dimension_IntervalUnit;
inline constexpr std::u16string_view kDimensionFallbackUnitProperty = u"unit";

// The unit name of a dimension: its unit, or its interval unit when it has no unit, has regular
// intervals or is the time dimension, or else its "unit" property; "UnKnown" when none of them
// is a text.
std::u16string DimensionUnit(IPropertySet* dimension, bool regularIntervals, bool isTime);

// The time axis of a multidimensional service is its dimension named "StdTime" (letter case
// ignored); its values are OLE dates and its unit label in the 2.0.1 documents is fixed.
inline constexpr std::u16string_view kTimeDimensionName = u"StdTime";
inline constexpr std::string_view kTimeAxisUnitLabel = "OLEDateTime";
bool IsTimeDimension(std::u16string_view dimensionName);

// A unit as one label of a blank-separated list of names (the 2.0.1 uomLabels): its blanks and
// colons become "_", so "hour since 0000-01-01 00:00:00" stays one label of its axis.
std::u16string UomLabel(std::u16string_view unit);

// A time axis interval given in unitName, in days (6 "Hours" is 0.25).
double IntervalInDays(double interval, std::u16string_view unitName);

// The number of whole intervals from minimum to maximum (OLE dates); 0 for an interval that is
// not positive.
LONG TimeAxisSteps(double minimum, double maximum, double interval, std::u16string_view unitName);
