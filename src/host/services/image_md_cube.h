#pragma once
// What a netCDF cube is made of, read once through GDAL's multidimensional API: its variables
// (with description, unit and value range) and the dimensions beside x and y (with values, range
// ends, spacing and unit). A CF time dimension with exact dates is published as "StdTime" in OLE
// Automation days.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/types.h"
#include "host/services/image_md_time.h"

inline constexpr std::string_view kStdTimeName = "StdTime";

struct CubeDimension {
    std::string name;        // as published
    std::string sourceName;  // the cube's own name
    std::vector<double> values;
    std::vector<double> rangeEnds;  // one per value; the value itself without ranges
    bool hasRanges = false;
    bool regular = false;
    double interval = 0;  // in intervalUnit; 0 for a single value or irregular spacing
    std::string intervalUnit;
    std::string unit;
    std::optional<CfTimeAxis> time;  // set for "StdTime"
};

struct CubeVariable {
    std::string name;
    std::string description;
    std::string unit;
    std::vector<std::string> dimensions;  // published names, in the array's order, x and y left out
    std::vector<size_t> sourceShape;      // every dimension's size, x and y included
    std::optional<double> minimum, maximum;  // over the valid values
    std::optional<double> noData;
};

struct MdCube {
    std::filesystem::path path;
    std::vector<CubeVariable> variables;
    std::vector<CubeDimension> dimensions;

    const CubeVariable* FindVariable(std::string_view name) const;
    const CubeDimension* FindDimension(std::string_view name) const;
};

// Reads the cube; nothing, with problem set, when the file has no variable over x and y.
std::shared_ptr<const MdCube> ReadMdCube(const std::filesystem::path& path, std::string& problem);

// True when name is "StdTime", compared without regard to case.
bool IsStdTime(std::string_view name);

// The value a key text names on the dimension: a date text for "StdTime", a finite number
// otherwise.
std::optional<double> MdValueOfText(const CubeDimension& dimension, std::string_view text);
// The text of a value: a date text for "StdTime", the shortest number text otherwise. Keys and
// values give each other back exactly.
std::string MdTextOfValue(const CubeDimension& dimension, double value);
