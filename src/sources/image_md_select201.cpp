// The 2.0.1 subsets of a multidimensional image service: RANGESUBSET names variables, SUBSET
// trims x and y and slices or trims the dimensions; the answer's GML grid carries the
// dimensions as extra axes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "documents/temporal_fragment.h"
#include "eo/time_units.h"
#include "getcoverage/coverage_request.h"
#include "getcoverage/export_formats.h"
#include "getcoverage/parse201_common.h"
#include "getcoverage/request_text.h"
#include "getcoverage/response_gml_body.h"
#include "documents/coverage_box.h"
#include "host/geometry/reference_queries.h"
#include "host/com/bstr.h"
#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/raster/pixel_types.h"
#include "protocol/number_text.h"
#include "server/catalog_identity.h"
#include "server/request_context.h"
#include "sources/image_md_select.h"
#include "sources/wcs_image_server.h"

namespace {

// One dimension axis of the answer's grid.
struct DimensionAxis {
    std::string name;
    std::string unit;
    // low and high are the corner values on this axis; offset is the step between grid points, 0
    // when none is known.
    double low = 0, high = 0, offset = 0;
    // Highest grid index, counted from 0, so 0 means a single step.
    std::int64_t gridHigh = 0;
};

std::u16string CodeText(LONG code) { return AsciiToUtf16(std::to_string(code)); }

// "CRS:n" or an EPSG URI.
LONG ReadSubsetCrsCode(std::u16string_view text) {
    // "CRS:" is looked for anywhere after the first character, and the number behind it is read up
    // to the first character that is no digit. 0 stands for no code: ReadOne then goes on without
    // a CRS.
    const std::size_t at = text.find(u"CRS:");
    if (at != std::u16string_view::npos && at > 0) {
        int code = 0;
        const std::string narrow = Utf16ToUtf8(text.substr(at + 4));
        return std::sscanf(narrow.c_str(), "%d", &code) == 1 ? code : 0;
    }
    return ReadEpsgUriCode(text);
}

// Unit, step and grid size of a dimension. A step of 0 (no usable interval) leaves the count
// of values to give the grid size.
struct Steps {
    std::string unit;
    double offset = 0;
};

// The interval becomes the step of the grid. For time it is divided into days, so where
// UnitsPerDay gives 24 an interval of 6 becomes 0.25. regularWhenMissing answers for a dimension
// that does not say whether its intervals are regular: ReadDimension passes true,
// AddWholeDimensions false.
Steps StepsOf(const MdDimension& dimension, bool regularWhenMissing) {
    IPropertySet* properties = dimension.properties.Get();
    const bool regular =
        MdFlag(properties, RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals, regularWhenMissing);
    const bool time = IsTimeDimension(dimension.name);
    const std::u16string unit = DimensionUnit(properties, regular, time);
    const double interval =
        MdNumber(*MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Interval).Get()).value_or(1);
    Steps steps;
    steps.unit = time ? std::string(kTimeAxisUnitLabel) : Utf16ToUtf8(UomLabel(unit));
    const double offset = time ? interval / UnitsPerDay(unit) : interval;
    // A zero, negative, infinite or NaN step becomes 0, so callers test for more than 0 before
    // they divide by it.
    steps.offset = std::isfinite(offset) && offset > 0 ? offset : 0;
    return steps;
}

// Gives the highest grid index for the values from low to high, both included, which is their
// number less one: of 10, 20, 30 and 40, the bounds 15 and 40 hold three, giving 2. One value or
// none gives 0.
std::int64_t CountBetween(const MdDimension& dimension, double low, double high) {
    std::int64_t count = 0;
    for (double v : dimension.values)
        if (low <= v && v <= high) ++count;
    return std::max<std::int64_t>(count - 1, 0);
}

// Rounds towards zero, so a part step at the end is dropped: 2.9 gives 2. Infinity and NaN give 0,
// as casting them to an integer is undefined.
std::int64_t Truncated(double value) {
    return std::isfinite(value) ? static_cast<std::int64_t>(std::trunc(value)) : 0;
}

// Reads one request in two calls. SelectVariables must come first and return true, because the
// dimension subsets are checked against the selected variables and the first of them is taken
// without a test. ReadSubsets then writes the selection into the caller's definition, while the
// box, the axes and the time text collect here for the answer's description; the accessors are
// read after it.
class SubsetsReader {
  public:
    // oneSlice: the answer is one image, of the first item the selection holds, so each
    // dimension axis of its grid is that item's one step.
    SubsetsReader(WCSImageServer& server, IMultidimensionalInfo* info, bool oneSlice, Problems& problems)
        : m_server(server), m_info(info), m_problems(problems), m_oneSlice(oneSlice),
          m_variables(ReadMdVariables(info)) {}

    // An image holds one variable's slice, so only the first variable named (or the first of
    // all) is selected for it; every name is still checked.
    bool SelectVariables(std::u16string_view rangeSubset) {
        if (rangeSubset.empty()) {
            for (const MdVariable& variable : m_variables) m_selected.push_back(&variable);
        } else {
            for (std::u16string_view item : SplitText(rangeSubset, u',')) {
                // Anything after a colon in an item is cut off and ignored, so "temp:linear" looks
                // up "temp".
                const std::u16string_view name = item.substr(0, item.find(u':'));
                const MdVariable* variable = FindMdVariable(m_variables, name);
                if (variable == nullptr) return Fail(u"InvalidAxisLabel", name);
                m_selected.push_back(variable);
            }
        }
        if (m_oneSlice && m_selected.size() > 1) m_selected.erase(m_selected.begin() + 1, m_selected.end());
        // False can come without a recorded problem, when the information lists no variables;
        // ParseSubsets201 adds one then.
        return !m_selected.empty();
    }

    // Every subset is read once; each dimension slice or trim selects the same values of every
    // selected variable.
    bool ReadSubsets(std::u16string_view subsets, IEnvelope* extent, IMultidimensionalDefinition* definition) {
        m_extent = extent;
        // The box starts as the whole extent, and each x or y trim narrows it. The extent itself
        // is kept for a later change of CRS.
        m_box = CornersOf(extent);
        if (subsets.empty()) return true;
        const std::vector<std::u16string_view> items = SplitText(subsets, u';');
        for (std::u16string_view subset : items)
            if (!ReadOne(subset, definition)) return false;
        // Axis names cannot repeat, so two items with x and y both trimmed mean that no dimension
        // was named.
        if (items.size() == 2 && m_xTrimmed && m_yTrimmed) AddWholeDimensions(definition);
        return true;
    }

    bool Trimmed() const { return m_xTrimmed || m_yTrimmed; }
    const CoverageBox& Area() const { return m_box; }
    ISpatialReference* SubsetReference() const { return m_reference.Get(); }
    const std::vector<const MdVariable*>& Selected() const { return m_selected; }
    const std::vector<DimensionAxis>& Axes() const { return m_axes; }
    const std::string& TimeText() const { return m_timeText; }

  private:
    bool Fail(std::u16string_view code, std::u16string_view locator) {
        m_problems.Add(code, locator);
        return false;
    }

    // A subset reads "axis(low,high)" for a trim or "axis(value)" for a slice, with an optional
    // CRS after a comma behind the axis name. x and y narrow the box here; other names go to
    // ReadDimension.
    bool ReadOne(std::u16string_view subset, IMultidimensionalDefinition* definition) {
        const std::size_t open = subset.find(u'(');
        // The search result is tested first, so an empty subset never reaches back().
        if (open == std::u16string_view::npos || open == 0 || subset.back() != u')')
            return Fail(u"InvalidSubsetting", subset);
        std::u16string_view axis = subset.substr(0, open);
        const std::size_t comma = axis.find(u',');
        if (comma != std::u16string_view::npos) {
            const LONG code = ReadSubsetCrsCode(axis.substr(comma + 1));
            axis = axis.substr(0, comma);
            if (code >= 1) {
                ComPtr<ISpatialReference> reference;
                if (m_server.CreateSpatialReference(code, reference.Out()) != 0 || !reference)
                    return Fail(u"InvalidSubsetting", u"srsname:" + CodeText(code));
                // The first CRS is the one used; a later one must still be creatable but changes
                // nothing.
                if (!m_reference) UseReference(reference);
            }
        }
        const std::u16string_view bounds = subset.substr(open);
        const std::u16string_view inner = bounds.substr(1, bounds.size() - 2);
        const std::size_t separator = inner.find(u',');
        const bool slice = separator == std::u16string_view::npos;
        const std::u16string_view lowText = slice ? inner : inner.substr(0, separator);
        const std::u16string_view highText = slice ? inner : inner.substr(separator + 1);
        // Compares the texts and not the numbers: "10,10" is refused here, while "10,10.0" passes
        // on.
        if (!slice && EqualsIgnoreAsciiCase(lowText, highText)) return Fail(u"InvalidSubsetting", bounds);
        for (const std::u16string& used : m_named)
            if (EqualsIgnoreAsciiCase(used, axis)) return Fail(u"InvalidAxisLabel", axis);
        m_named.emplace_back(axis);

        const bool isX = EqualsIgnoreAsciiCase(axis, u"x");
        if (isX || EqualsIgnoreAsciiCase(axis, u"y")) {
            const std::optional<double> low = ReadNumber(lowText);
            const std::optional<double> high = ReadNumber(highText);
            double& min = isX ? m_box.xmin : m_box.ymin;
            double& max = isX ? m_box.xmax : m_box.ymax;
            // The bounds have to lie inside the box and are not clipped to it: with xmin 0 and
            // xmax 100, 10 to 50 is taken and -5 to 50 is refused. A slice passes with both bounds
            // equal.
            if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *high < *low || *low < min ||
                *high > max)
                return Fail(u"InvalidSubsetting", bounds);
            min = *low;
            max = *high;
            (isX ? m_xTrimmed : m_yTrimmed) = true;
            return true;
        }
        return ReadDimension(axis, slice, lowText, highText, definition);
    }

    bool ReadDimension(std::u16string_view axis, bool slice, std::u16string_view lowText,
                       std::u16string_view highText, IMultidimensionalDefinition* definition) {
        const MdDimension* dimension = nullptr;
        // The axis must exist in each selected variable, but the first one's dimension alone
        // serves for the checks, the step and the grid.
        for (const MdVariable* variable : m_selected) {
            const MdDimension* found = FindMdDimension(*variable, axis);
            if (found == nullptr) return Fail(u"InvalidAxisLabel", axis);
            if (dimension == nullptr) dimension = found;
        }
        if (dimension == nullptr) return Fail(u"InvalidAxisLabel", axis);
        const std::u16string& variable = m_selected.front()->name;
        const bool hasRanges = MdFlag(dimension->properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRanges, true);
        const Steps steps = StepsOf(*dimension, true);
        DimensionAxis made{Utf16ToUtf8(dimension->name), steps.unit, 0, 0, steps.offset, 0};

        const std::optional<double> x = MdKeyValue(m_info, variable, dimension->name, lowText);
        if (slice) {
            // A slice has to hit a value or lie in its range, whereas a trim needs no more than an
            // overlap. gridHigh stays 0 for a slice.
            if (!x || !MatchesMdValue(*dimension, hasRanges, *x)) return Fail(u"InvalidSubsetting", lowText);
            made.low = made.high = *x;
        } else {
            const std::optional<double> y = MdKeyValue(m_info, variable, dimension->name, highText);
            if (!x || !y || !Overlaps(*dimension, hasRanges, *x, *y)) return Fail(u"InvalidSubsetting", highText);
            made.low = *x;
            made.high = *y;
            // With a step of 10, a trim from 10 to 40 gives 3, for the grid points 0 to 3. Without
            // a step the values inside the trim are counted.
            made.gridHigh = steps.offset > 0 ? Truncated((*y - *x) / steps.offset)
                                             : CountBetween(*dimension, *x, *y);
        }
        // The entries hold the bounds as requested, before OneStep narrows the axis, so for one
        // image the selection can be wider than the axis described.
        for (const MdVariable* selected : m_selected)
            AddMdDimension(definition, selected->name, dimension->name, {made.low}, {made.high});
        // A slice is one step already, so a trim alone is narrowed. When no value is held, the
        // axis keeps the trim's bounds.
        if (const std::optional<std::size_t> first = FirstHeld(*dimension, hasRanges, made.low, made.high);
            m_oneSlice && !slice && first)
            OneStep(*dimension, *first, made);
        // Comes after OneStep so that the time text states the same span as the axis.
        if (IsTimeDimension(dimension->name)) m_timeText = TimePositions(made.low, made.high);
        m_axes.push_back(made);
        return true;
    }

    // Both ends of a range count here: a trim from 20 to 25 overlaps the range 10 to 20, since 10
    // <= 25 and 20 <= 20. FirstHeld does not take that range for the same trim.
    static bool Overlaps(const MdDimension& dimension, bool hasRanges, double x, double y) {
        for (std::size_t i = 0; i < dimension.values.size(); ++i) {
            const double v = dimension.values[i];
            const double end = MdValueEnd(dimension, hasRanges, i);
            if (v <= y && x <= end) return true;
        }
        return false;
    }

    // The first value the item selection takes for a trim from x to y: a range holds its start
    // but not its end, a value without range is taken when it lies between x and y.
    static std::optional<std::size_t> FirstHeld(const MdDimension& dimension, bool hasRanges, double x, double y) {
        for (std::size_t i = 0; i < dimension.values.size(); ++i) {
            const double v = dimension.values[i];
            const double end = MdValueEnd(dimension, hasRanges, i);
            // With ranges 10 to 20 and 20 to 30, a trim from 20 to 25 skips the first, whose end
            // is not above 20, and holds the second. The test v >= x lets in a value without a
            // range that sits exactly on x.
            if (v <= y && (end > x || v >= x)) return i;
        }
        return std::nullopt;
    }

    // The axis of value i alone: from the value to its end, one step.
    static void OneStep(const MdDimension& dimension, std::size_t i, DimensionAxis& axis) {
        // The index must be valid: one caller gets it from FirstHeld, the other tests for values
        // first. Name, unit and step of the axis stay as they were.
        axis.low = dimension.values[i];
        axis.high = MdValueEnd(dimension, i);
        axis.gridHigh = 0;
    }

    // x and y alone: every dimension of the first variable is answered whole.
    void AddWholeDimensions(IMultidimensionalDefinition* definition) {
        for (const MdDimension& dimension : m_selected.front()->dimensions) {
            IPropertySet* properties = dimension.properties.Get();
            Steps steps = StepsOf(dimension, false);
            const bool regular =
                MdFlag(properties, RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals, false);
            const double minimum =
                MdNumber(*MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Minimum).Get()).value_or(0);
            const double maximum =
                MdNumber(*MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Maximum).Get()).value_or(0);
            const bool time = IsTimeDimension(dimension.name);
            const std::int64_t count =
                dimension.values.empty() ? 0 : static_cast<std::int64_t>(dimension.values.size()) - 1;
            std::int64_t gridHigh = count;
            // A regular or time dimension with a step takes its grid size from its extent: 0 to 30
            // in steps of 10 gives 3. Otherwise the index of the last value stands, and with at
            // most one value the step is set to 0.
            if ((regular || time) && steps.offset > 0 && count > 0)
                gridHigh = Truncated((maximum - minimum) / steps.offset);
            else if (count == 0)
                steps.offset = 0;
            // The answer's extent covers the last cell, as the coverage's does.
            DimensionAxis made{Utf16ToUtf8(dimension.name), steps.unit, minimum, MdExtentEnd(dimension, maximum),
                               steps.offset, gridHigh};
            // Narrows the described axis to the first value; the entries added below still hold
            // the whole dimension.
            if (m_oneSlice && !dimension.values.empty()) OneStep(dimension, 0, made);
            m_axes.push_back(made);
            if (time && m_timeText.empty()) m_timeText = TimePositions(made.low, made.high);
            // Each variable gives its own values, and one that lacks this dimension is passed
            // over, whereas ReadDimension reports a problem for it.
            for (const MdVariable* selected : m_selected) {
                const MdDimension* own = FindMdDimension(*selected, dimension.name);
                if (own == nullptr) continue;
                AddMdDimension(definition, selected->name, own->name, own->values,
                               own->rangeEnds.empty() ? own->values : own->rangeEnds);
            }
        }
    }

    // The first subset CRS: the extent is compared in it from then on.
    void UseReference(const ComPtr<ISpatialReference>& reference) {
        m_reference = reference;
        // Project changes the envelope in place, so a copy is projected: ParseSubsets201 still
        // needs the extent in its own CRS when nothing is trimmed.
        ComPtr<IEnvelope> copy;
        if (m_extent != nullptr && SUCCEEDED(m_extent->Clone(copy.Out())) && copy &&
            SUCCEEDED(copy->Project(reference.Get())))
            m_box = CornersOf(copy.Get());
    }

    WCSImageServer& m_server;
    IMultidimensionalInfo* m_info;
    Problems& m_problems;
    bool m_oneSlice;
    // m_selected points into this vector, so it must not change once SelectVariables has run. A
    // copy of the reader would keep pointers into the first one's vector.
    std::vector<MdVariable> m_variables;
    std::vector<const MdVariable*> m_selected;
    IEnvelope* m_extent = nullptr;
    ComPtr<ISpatialReference> m_reference;
    CoverageBox m_box;
    std::vector<std::u16string> m_named;
    bool m_xTrimmed = false, m_yTrimmed = false;
    std::vector<DimensionAxis> m_axes;
    std::string m_timeText;
};

// The x and y grid of the area followed by one axis per dimension.
GmlGridGeometry GridOf(IEnvelope* area, LONG epsgCode, LONG width, LONG height,
                       const std::vector<DimensionAxis>& axes) {
    ComPtr<ISpatialReference> reference;
    area->get_SpatialReference(reference.Out());
    const CoverageBox box = CornersOf(area);
    const bool latitudeFirst = XmlUtils::GmlSwapAxis(epsgCode);
    const std::u16string unitName = CrsUnitName(reference.Get());
    const std::string unit = unitName.empty() ? std::string("unknown") : Utf16ToUtf8(unitName);
    GmlGridGeometry grid = MakeExportGrid(
        box.xmin, box.ymin, box.xmax, box.ymax, width, height, latitudeFirst,
        latitudeFirst ? std::vector<std::string>{"y", "x"} : std::vector<std::string>{"x", "y"}, {unit, unit});
    // Each added axis widens the grid by one dimension: the offset vectors so far get a 0, and the
    // new vector is zero but for its own place. Two axes with vectors (a,0) and (0,b) become
    // (a,0,0), (0,b,0) and (0,0,step).
    for (const DimensionAxis& axis : axes) {
        grid.axisLabels.push_back(axis.name);
        grid.gridAxisLabels.push_back(axis.name);
        grid.uomLabels.push_back(axis.unit);
        grid.lowerCorner.push_back(axis.low);
        grid.upperCorner.push_back(axis.high);
        grid.gridLow.push_back(0);
        grid.gridHigh.push_back(axis.gridHigh);
        grid.origin.push_back(axis.low);
        for (std::vector<double>& vector : grid.offsetVectors) vector.push_back(0);
        // The size already counts the label pushed above, so the label has to be added first.
        std::vector<double> own(grid.axisLabels.size(), 0.0);
        own.back() = axis.offset;
        grid.offsetVectors.push_back(std::move(own));
    }
    return grid;
}

std::vector<GmlRangeField> FieldsOf(const std::vector<const MdVariable*>& variables) {
    std::vector<GmlRangeField> fields;
    for (const MdVariable* variable : variables) {
        const zo::Variant unit = MdProperty(variable->properties.Get(), RasterDB::c_name_MdInfo_Variable_Unit);
        std::u16string uom = unit.Type() == VT_BSTR ? std::u16string(BstrView(unit.Get()->bstrVal)) : u"";
        // A unit that is missing, empty or not a string is given as "unknown".
        fields.push_back({variable->name, uom.empty() ? u"unknown" : uom, std::nullopt});
    }
    return fields;
}

}  // namespace

// With multidimensional information this reads the variables, then the subsets, then settles the
// area and its CRS, and builds the query text and the GML last, from that final state. Request
// problems go to codes and locators with S_OK; there, failing results are for null output
// pointers, a missing extent or objects that cannot be made.
HRESULT WCSImageServer::ParseSubsets201(LONG coverageIndex, std::u16string_view rangeSubset,
                                        std::u16string_view subsets, ISpatialReference* subsettingCrs,
                                        ISpatialReference* outputCrs, ILongList* bands, LONG height,
                                        LONG width, std::u16string& rangeText,
                                        IUnknown** dimensionSelection, std::string& gmlBody,
                                        IEnvelope** area, IStringList* codes, IStringList* locators) {
    ComPtr<IMultidimensionalInfo> info = m_mdInfo.As<IMultidimensionalInfo>();
    if (!info)
        return WCSBaseServer::ParseSubsets201(coverageIndex, rangeSubset, subsets, subsettingCrs, outputCrs, bands,
                                              height, width, rangeText, dimensionSelection, gmlBody, area, codes,
                                              locators);
    Problems problems(codes, locators);
    rangeText.clear();
    gmlBody.clear();
    if (dimensionSelection == nullptr || area == nullptr) return E_POINTER;
    *dimensionSelection = nullptr;
    *area = nullptr;

    // Every answer but NetCDF is one image of the first item selected.
    const std::u16string format(RequestFormatOf(*this));
    const bool oneSlice = !EqualsIgnoreAsciiCase(format, u"NetCDF");
    SubsetsReader reader(*this, info.Get(), oneSlice, problems);
    if (!reader.SelectVariables(rangeSubset)) {
        if (!problems.Any()) problems.Add(u"InvalidAxisLabel", rangeSubset);
        return S_OK;
    }
    ComPtr<IEnvelope> extent;
    if (FAILED(GetCoverageExtent(coverageIndex, extent.Out())) || !extent) return E_FAIL;
    ComPtr<IMultidimensionalDefinition> definition = NewMdDefinition();
    if (!definition) return E_OUTOFMEMORY;
    if (!reader.ReadSubsets(subsets, extent.Get(), definition.Get())) return S_OK;
    // Variables named without a dimension subset are still the only ones the answer holds; an
    // image holds one, the first variable's, also when none is named.
    LONG narrowed = 0;
    definition->get_Count(&narrowed);
    // Such an entry has an empty dimension name and no values. For NetCDF without a range subset
    // nothing is added, and the query text comes from an empty definition.
    if (narrowed == 0 && (!rangeSubset.empty() || oneSlice))
        for (const MdVariable* variable : reader.Selected()) AddMdDimension(definition.Get(), variable->name, u"", {}, {});

    // The area is the trimmed box, or the coverage extent; either is projected into the output
    // CRS so that the description and the export show the same ground.
    ComPtr<IEnvelope> result;
    if (reader.Trimmed()) {
        ComPtr<ISpatialReference> attached(reader.SubsetReference());
        if (!attached) extent->get_SpatialReference(attached.Out());
        const CoverageBox& box = reader.Area();
        CreateEnvelope(box.xmin, box.ymin, box.xmax, box.ymax, attached.Get(), result.Out());
    } else {
        extent->Clone(result.Out());
    }
    if (!result) return E_OUTOFMEMORY;
    // The index counts from 1, so 1 reads the first code; an index outside the list gives 0.
    LONG epsgCode = coverageIndex >= 1 && coverageIndex <= m_coverageCrsCodes.Count()
                        ? m_coverageCrsCodes[coverageIndex - 1]
                        : 0;
    ComPtr<ISpatialReference> current;
    result->get_SpatialReference(current.Out());
    // outputCrs comes before the subset CRS. With neither, the area stays in the CRS it has and
    // keeps the coverage's code.
    ISpatialReference* target = outputCrs != nullptr ? outputCrs : reader.SubsetReference();
    if (target != nullptr) {
        epsgCode = FactoryCode(target);
        if (!SameReference(current.Get(), target) && FAILED(result->Project(target))) {
            problems.Add(u"InvalidSubsetting", u"srsname:" + CodeText(epsgCode));
            return S_OK;
        }
    }

    // Built after the variable entries above, which would otherwise be missing from the text.
    rangeText = MdQueryText(definition.Get());
    GmlCoverageBody body;
    body.coverageId = Utf16ToUtf8(AnswerCoverageId(*this, coverageIndex));
    body.epsgCode = epsgCode;
    body.grid = GridOf(result.Get(), epsgCode, width, height, reader.Axes());
    body.timeText = reader.TimeText();
    body.inlineData = IsInlineGmlFormat(format);
    body.extension = FormatExtension(format);
    body.mimeType = FormatMimeType(format);
    body.fields = FieldsOf(reader.Selected());
    // The service's own pixel type stands when the coverage gives no raster properties.
    LONG pixelType = m_pixelType;
    if (ComPtr<IRasterProps> props = CoverageRasterProps(*this, coverageIndex)) props->get_PixelType(&pixelType);
    body.intervalText = std::string(PixelValueRange(pixelType));
    // The two objects are handed over after this last step, so the earlier returns on this path
    // leave both null.
    gmlBody = BuildGmlCoverageBody(body);
    *dimensionSelection = definition.As<IUnknown>().Detach();
    *area = result.Detach();
    return S_OK;
}
