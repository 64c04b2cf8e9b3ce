// Reading a netCDF cube's variables and dimensions through GDAL's multidimensional API.
#include "host/services/image_md_cube.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "host/raster/gdal_support.h"

namespace {

// The sizes are compared first, since std::equal takes no end for b and would run past a shorter
// one. The casts matter because tolower is undefined for negative char values, which UTF-8 bytes
// can be.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A missing attribute, one that is not text and one that cannot be read all come back as empty
// text, so callers have a single case to test.
std::string TextAttribute(const GDALAbstractMDArray& array, const char* name) {
    const auto* attributes = dynamic_cast<const GDALIHasAttribute*>(&array);
    if (attributes == nullptr) return {};
    std::shared_ptr<GDALAttribute> attribute = attributes->GetAttribute(name);
    if (!attribute || attribute->GetDataType().GetClass() != GEDTC_STRING) return {};
    const char* text = attribute->ReadAsString();
    return text ? text : "";
}

// Reads the array as doubles whatever its stored type, flattened with the last dimension running
// fastest: a 3 x 2 bounds array gives six values, pair i at 2i and 2i + 1. A null array, one
// without dimensions or a failed read gives an empty vector.
std::vector<double> ReadWhole(const std::shared_ptr<GDALMDArray>& array) {
    std::vector<double> values;
    if (!array || array->GetDimensionCount() == 0) return values;
    size_t count = 1;
    for (const auto& dimension : array->GetDimensions()) count *= static_cast<size_t>(dimension->GetSize());
    values.resize(count);
    std::vector<GUInt64> start(array->GetDimensionCount(), 0);
    std::vector<size_t> size;
    for (const auto& dimension : array->GetDimensions()) size.push_back(static_cast<size_t>(dimension->GetSize()));
    if (!array->Read(start.data(), size.data(), nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                     values.data()))
        values.clear();
    return values;
}

// position is the dimension's index among the array's count dimensions. Of three untyped ones,
// positions 1 and 2 pass and 0 does not. A dimension typed as something else, such as time, fails
// even in the last two places.
bool IsSpatial(const GDALDimension& dimension, size_t position, size_t count) {
    const std::string& type = dimension.GetType();
    if (type == GDAL_DIM_TYPE_HORIZONTAL_X || type == GDAL_DIM_TYPE_HORIZONTAL_Y) return true;
    // Without a type the last two dimensions are y and x, as in the classic reading.
    return type.empty() && position + 2 >= count;
}

// The largest interval not above span / steps x factor whose count truncate(span x factor /
// interval) still gives steps, so a reader counting steps gets the right number.
double CountSafeInterval(double span, double steps, double factor) {
    // Rounding can bring the quotient out just under a whole number: 2.9999999999999996 would
    // truncate to 2 where 3 steps are meant. Each pass lowers the interval by one representable
    // double, eight times at most. steps must not be zero, so callers need at least two values.
    double interval = span * factor / steps;
    for (int i = 0; i < 8 && std::trunc(span * factor / interval) < steps; ++i)
        interval = std::nextafter(interval, 0.0);
    return interval;
}

// The step comes from the two ends, and each gap may differ from it by a millionth of the step.
// For 0, 1, 3 the step is 1.5 and the first gap of 1 already fails. A single value, a descending
// axis or a constant one is not evenly spaced.
bool EvenlySpaced(const std::vector<double>& values) {
    if (values.size() < 2) return false;
    const double step = (values.back() - values.front()) / static_cast<double>(values.size() - 1);
    if (!(step > 0)) return false;
    for (size_t i = 1; i < values.size(); ++i)
        if (std::abs(values[i] - values[i - 1] - step) > step * 1e-6) return false;
    return true;
}

// The published form of one dimension; nothing when its values are unusable (NaN or infinite, or
// none at all).
std::optional<CubeDimension> ReadDimension(GDALGroup& root, const GDALDimension& source) {
    CubeDimension dimension;
    dimension.sourceName = source.GetName();
    dimension.name = source.GetName();
    std::shared_ptr<GDALMDArray> variable = source.GetIndexingVariable();
    std::vector<double> raw;
    if (variable) raw = ReadWhole(variable);
    if (raw.empty()) {
        // No coordinate variable: the indexes stand for the values.
        for (GUInt64 i = 0; i < source.GetSize(); ++i) raw.push_back(static_cast<double>(i));
    }
    // A dimension of length zero is still empty after the fallback to indexes. A coordinate
    // variable of another length cannot be matched to the indexes either. In both cases ReadMdCube
    // leaves out the variable that needs the dimension.
    if (raw.empty() || raw.size() != source.GetSize()) return std::nullopt;
    for (double value : raw)
        if (!std::isfinite(value)) return std::nullopt;

    // Starts as a copy so that a value without bounds is its own range end.
    std::vector<double> ends = raw;
    if (variable) {
        dimension.unit = variable->GetUnit();
        std::string boundsName = TextAttribute(*variable, "bounds");
        // CF lets a climatological time axis name its bounds under this attribute in place of
        // "bounds".
        if (boundsName.empty()) boundsName = TextAttribute(*variable, "climatology");
        std::shared_ptr<GDALMDArray> bounds = boundsName.empty() ? nullptr : root.OpenMDArray(boundsName);
        // Only an n x 2 array with one pair for each value counts as bounds. With another shape
        // the values stay single points.
        if (bounds && bounds->GetDimensionCount() == 2 && bounds->GetDimensions()[0]->GetSize() == raw.size() &&
            bounds->GetDimensions()[1]->GetSize() == 2) {
            std::vector<double> pairs = ReadWhole(bounds);
            // A failed read gives an empty vector, so this size test also guards the indexing
            // below.
            bool usable = pairs.size() == raw.size() * 2;
            for (double value : pairs) usable = usable && std::isfinite(value);
            if (usable) {
                // A range runs from its lower bound to its upper one; the value is where it starts.
                for (size_t i = 0; i < raw.size(); ++i) {
                    // The pair may be stored in either order, as on a descending axis: (10, 5)
                    // becomes the range from 5 to 10.
                    raw[i] = std::min(pairs[2 * i], pairs[2 * i + 1]);
                    ends[i] = std::max(pairs[2 * i], pairs[2 * i + 1]);
                }
                dimension.hasRanges = true;
            }
        }
        dimension.time = ParseCfTimeUnits(dimension.unit, TextAttribute(*variable, "calendar"));
    }

    // Both ends of each range must convert, or the whole axis falls back to plain numbers. The
    // dates are gathered in vectors of their own, so raw and ends are still untouched when that
    // happens.
    if (dimension.time) {
        std::vector<double> dates, dateEnds;
        for (size_t i = 0; i < raw.size(); ++i) {
            std::optional<DATE> date = OleDateOfCfValue(*dimension.time, raw[i]);
            std::optional<DATE> end = OleDateOfCfValue(*dimension.time, ends[i]);
            if (!date || !end || *date < 0 || *end < 0) {
                // OLE dates before 1899-12-30 do not compare as numbers: the axis keeps its own values.
                dimension.time.reset();
                break;
            }
            dates.push_back(*date);
            dateEnds.push_back(*end);
        }
        if (dimension.time) {
            dimension.name = kStdTimeName;
            dimension.intervalUnit = dimension.time->intervalUnit;
            // The dates count days, so this factor turns a span of days into interval units. With
            // a factor of 24, three dates one day apart give 2 x 24 / 2 = 24.
            const double factor = dimension.time->unitsPerDay * dimension.time->intervalScale;
            dimension.regular = EvenlySpaced(raw);
            if (dates.size() > 1 && dates.back() > dates.front())
                dimension.interval = CountSafeInterval(dates.back() - dates.front(),
                                                       static_cast<double>(dates.size() - 1), factor);
            raw = dates;
            ends = dateEnds;
        }
    }
    // This is a test of its own, not an else, because the block above may have just dropped the
    // time axis.
    if (!dimension.time) {
        dimension.intervalUnit = dimension.unit;
        dimension.regular = EvenlySpaced(raw);
        if (dimension.regular)
            dimension.interval = CountSafeInterval(raw.back() - raw.front(), static_cast<double>(raw.size() - 1), 1);
    }
    if (!dimension.hasRanges) ends = raw;
    dimension.values = std::move(raw);
    dimension.rangeEnds = std::move(ends);
    return dimension;
}

// The valid value range of a variable, read one step of its first dimension at a time.
void ReadStatistics(const std::shared_ptr<GDALMDArray>& array, CubeVariable& variable) {
    // Only one step is held in memory: for a cube of 365 x 180 x 360 the buffer has 64,800 values,
    // not some 23.6 million.
    const auto& dimensions = array->GetDimensions();
    if (dimensions.empty()) return;
    std::vector<size_t> size;
    for (const auto& dimension : dimensions) size.push_back(static_cast<size_t>(dimension->GetSize()));
    const size_t steps = size.front();
    size.front() = 1;
    size_t count = 1;
    for (size_t extent : size) count *= extent;
    std::vector<double> buffer(count);
    std::vector<GUInt64> start(dimensions.size(), 0);
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (size_t step = 0; step < steps; ++step) {
        start.front() = step;
        // A failed read leaves minimum and maximum unset, so a range over only some of the steps
        // is never published.
        if (!array->Read(start.data(), size.data(), nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                         buffer.data()))
            return;
        for (double value : buffer) {
            if (!std::isfinite(value) || (variable.noData && value == *variable.noData)) continue;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    // With no valid value low is still plus infinity and high minus infinity, so the test fails
    // and both limits stay unset.
    if (low <= high) {
        variable.minimum = low;
        variable.maximum = high;
    }
}

}  // namespace

// The match is exact in case. The pointer leads into the variables vector, and SelectFromCube
// relies on that to work out the variable's index.
const CubeVariable* MdCube::FindVariable(std::string_view name) const {
    for (const auto& variable : variables)
        if (variable.name == name) return &variable;
    return nullptr;
}

// Looks up the published name, so the time axis is found as "StdTime" and not under its name in
// the file.
const CubeDimension* MdCube::FindDimension(std::string_view name) const {
    for (const auto& dimension : dimensions)
        if (dimension.name == name) return &dimension;
    return nullptr;
}

bool IsStdTime(std::string_view name) { return SameNoCase(name, kStdTimeName); }

std::shared_ptr<const MdCube> ReadMdCube(const std::filesystem::path& path, std::string& problem) {
    EnsureGdalRegistered();
    // Silences GDAL's own messages while the cube is read. The caller learns of a failure through
    // problem.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.string().c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY));
    if (!dataset) {
        problem = "cannot open " + path.string() + " as a multidimensional dataset";
        return nullptr;
    }
    std::shared_ptr<GDALGroup> root = dataset->GetRootGroup();
    if (!root) {
        problem = path.string() + " has no root group";
        return nullptr;
    }
    auto cube = std::make_shared<MdCube>();
    cube->path = path;
    // The bounds of coordinates (lat_bnds over lat and nv, say) are no variables of their own.
    std::vector<std::string> bounds;
    // This needs a pass of its own, as a bounds array may be listed before the variable that names
    // it.
    for (const std::string& arrayName : root->GetMDArrayNames()) {
        if (std::shared_ptr<GDALMDArray> array = root->OpenMDArray(arrayName)) {
            for (const char* attribute : {"bounds", "climatology"}) {
                const std::string named = TextAttribute(*array, attribute);
                if (!named.empty()) bounds.push_back(named);
            }
        }
    }
    for (const std::string& arrayName : root->GetMDArrayNames()) {
        if (std::find(bounds.begin(), bounds.end(), arrayName) != bounds.end()) continue;
        std::shared_ptr<GDALMDArray> array = root->OpenMDArray(arrayName);
        // Coordinate variables with one dimension and text arrays drop out here.
        if (!array || array->GetDimensionCount() < 2 || array->GetDataType().GetClass() != GEDTC_NUMERIC) continue;
        const auto& dimensions = array->GetDimensions();
        const size_t count = dimensions.size();
        if (!IsSpatial(*dimensions[count - 1], count - 1, count) || !IsSpatial(*dimensions[count - 2], count - 2, count))
            continue;
        CubeVariable variable;
        variable.name = arrayName;
        variable.description = TextAttribute(*array, "long_name");
        variable.unit = array->GetUnit();
        bool hasNoData = false;
        const double noData = array->GetNoDataValueAsDouble(&hasNoData);
        if (hasNoData) variable.noData = noData;
        bool usable = true;
        for (size_t i = 0; i < count; ++i) {
            variable.sourceShape.push_back(static_cast<size_t>(dimensions[i]->GetSize()));
            // x and y add only their size to sourceShape. They get no CubeDimension.
            if (i + 2 >= count) continue;
            const CubeDimension* known = nullptr;
            // Compared by source name, because the published name may have become "StdTime". A
            // dimension shared by several variables is thus read once.
            for (const auto& dimension : cube->dimensions)
                if (dimension.sourceName == dimensions[i]->GetName()) known = &dimension;
            if (known == nullptr) {
                std::optional<CubeDimension> read = ReadDimension(*root, *dimensions[i]);
                if (!read) {
                    usable = false;
                    break;
                }
                // Only one dimension becomes the time axis; a second keeps its own name.
                if (read->time && cube->FindDimension(kStdTimeName)) {
                    read->name = read->sourceName;
                    read->time.reset();
                }
                cube->dimensions.push_back(std::move(*read));
                // The pointer holds only until the next push_back, which may move the vector's
                // elements. The name is therefore copied into the variable within the same pass.
                known = &cube->dimensions.back();
            }
            variable.dimensions.push_back(known->name);
        }
        if (!usable) continue;
        ReadStatistics(array, variable);
        cube->variables.push_back(std::move(variable));
    }
    if (cube->variables.empty()) {
        problem = path.string() + " has no variable over x and y";
        return nullptr;
    }
    return cube;
}

std::optional<double> MdValueOfText(const CubeDimension& dimension, std::string_view text) {
    if (dimension.time) return ParseDateText(text);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars accepts a minus sign but no plus, so "+5" would fail without this.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text such as "12abc". The finite test is needed because
    // from_chars also reads "inf" and "nan".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// double, so 0.1 gives "0.1". The buffer has ample room for that.
std::string MdTextOfValue(const CubeDimension& dimension, double value) {
    if (dimension.time) return DateText(value);
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}
