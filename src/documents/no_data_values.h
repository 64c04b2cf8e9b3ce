#pragma once
// The no-data value of a raster (IRasterProps) as the descriptions list it.

#include <optional>
#include <vector>

#include "host/com/safearray.h"

struct NoDataValues {
    // A single number that holds for every band.
    bool single = false;
    // The single number, or one number per band from the array.
    std::vector<double> values;
};

// A VT_I2, VT_I4, VT_R4 or VT_R8 value is single; an array of numbers gives its elements in
// order; anything else gives none.
NoDataValues ReadNoDataValues(const VARIANT& value);

// The no-data value of band (0-based): the single number for every band, else element band of
// the array; nothing past the array's end or for other values.
std::optional<double> NoDataOfBand(const NoDataValues& noData, long band);
