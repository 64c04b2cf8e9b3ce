#pragma once
// What the descriptions read from an image service's multidimensional information: variables,
// their properties and statistics, their dimensions with properties and values, and the raster
// behind the service.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/services/image_interfaces.h"

class WCSImageServer;

struct MdDimension {
    std::u16string name;
    ComPtr<IPropertySet> properties;  // null when the service gives none
    std::vector<double> values;
    std::vector<double> rangeEnds;
};

struct MdVariable {
    std::u16string name;
    ComPtr<IPropertySet> properties;  // null when the service gives none
    std::vector<MdDimension> dimensions;
};

// The variables in order, each with its dimensions in order.
std::vector<MdVariable> ReadMdVariables(IMultidimensionalInfo* info);

// A property's value; VT_EMPTY when it is missing.
zo::Variant MdProperty(IPropertySet* properties, std::u16string_view name);
// A numeric (or date) value as a double; nothing for other values.
std::optional<double> MdNumber(const VARIANT& value);
// A boolean property; fallback when it is missing or no boolean.
bool MdFlag(IPropertySet* properties, std::u16string_view name, bool fallback);
// Where value i of a dimension ends: its range's end for a dimension of ranges, else the value.
double MdValueEnd(const MdDimension& dimension, std::size_t i);
// The same, with the dimension's ranges flag already read.
double MdValueEnd(const MdDimension& dimension, bool hasRanges, std::size_t i);
// Where a dimension's extent ends: the latest range end of a dimension of ranges (its last
// cell runs to there), else maximum.
double MdExtentEnd(const MdDimension& dimension, double maximum);
// The (minimum, maximum) of each statistics entry of a variable.
std::vector<std::pair<double, double>> MdStatistics(IPropertySet* variable);
// The variable's description, or its name when it has none (or an empty one).
std::u16string MdDescription(const MdVariable& variable);
// The text form of a value of a dimension.
std::u16string MdValueText(IMultidimensionalInfo* info, const MdVariable& variable,
                           const MdDimension& dimension, double value);

// The raster behind the service: extent, columns, rows, no-data value and pixel type.
struct MdRasterFacts {
    ComPtr<IEnvelope> extent;
    LONG columns = 0;
    LONG rows = 0;
    zo::Variant noData;
    LONG pixelType = -1;
};

// From the service's item catalog, or else from the coverage's raster; false when neither
// gives raster properties.
bool ReadMdRasterFacts(WCSImageServer& server, LONG coverage, MdRasterFacts& facts);
