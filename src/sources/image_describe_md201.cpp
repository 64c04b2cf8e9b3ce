// The 2.0.1 description of a multidimensional image service: a grid of the two spatial axes
// and one axis per dimension of the first variable, a time period in the envelope when that
// variable has a time dimension, and one range field per variable.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/raster/pixel_types.h"
#include "documents/coverage_box.h"
#include "server/catalog_identity.h"
#include "documents/document_text.h"
#include "describe/bounded_by201.h"
#include "describe/coverage_description201.h"
#include "describe/coverage_facts.h"
#include "documents/no_data_values.h"
#include "documents/eo_metadata.h"
#include "documents/temporal_fragment.h"
#include "eo/time_units.h"
#include "host/com/utf.h"
#include "host/geometry/interfaces.h"
#include "server/response_writer.h"
#include "sources/image_describe_md.h"
#include "sources/image_md_info.h"
#include "sources/wcs_image_server.h"
#include "util/document_names.h"
#include "util/text_escape.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace attribute = document_names::attribute;
namespace gml = document_names::gml;
namespace gmlcov = document_names::gmlcov;
namespace swe = document_names::swe;
namespace wcs20 = document_names::wcs20;

// A count as "%d", saturated to the 32-bit range (0 for what is no number).
std::string CountText(double count) {
    // Converting an infinity or a NaN to an integer is undefined in C++, so these are caught
    // before the cast.
    if (!std::isfinite(count)) return "0";
    constexpr double top = std::numeric_limits<std::int32_t>::max();
    // The limits are applied before the fraction is cut off towards zero: 4.9 gives "4" and 5e9
    // gives "2147483647". The lower limit is the negated maximum, -2147483647.
    return FormatInt(static_cast<std::int64_t>(std::trunc(std::fmin(std::fmax(count, -top), top))));
}

// The texts of the axes, each item followed by one blank.
struct AxisTexts {
    // These texts list the axes in the same order: the two spatial ones first, then the
    // dimensions. SpatialTexts assigns and DimensionTexts appends, so SpatialTexts must run first
    // or it would wipe out the dimensions' items.
    std::string envelopeLabels;
    // Kept apart from the envelope labels because the grid stays columns first even when the
    // coordinates are given as y before x.
    std::string gridLabels;
    std::string unitLabels;
    // The zeros for columns and rows; each dimension adds one more.
    std::string low = "0 0 ";
    std::string high;
    std::string lower;
    std::string upper;
    std::string origin;
    // Columns, rows, then one per dimension; each has a component for every axis.
    std::vector<std::vector<double>> offsetVectors;
    // Counts the dimensions without the two spatial axes, hence the + 2 where the total is
    // written.
    int dimensions = 0;
    // Set from the first time dimension with usable limits. Its presence decides both the
    // envelope's element name and whether time positions are written inside it.
    std::optional<std::pair<double, double>> time;
};

// The spatial part, in the axis order of the reference system for coordinates; the grid axes
// are columns first, then rows, as in every 2.0.1 description.
void SpatialTexts(const CoverageBox& box, LONG columns, LONG rows, bool swap, AxisTexts& texts) {
    // The y step is negative since rows run down from the top edge. A box of 100 by 50 from (0, 0)
    // with 10 columns and 5 rows gives dx = 10 and dy = -10. A size of zero gives a step of 0
    // instead of a division by zero.
    const double dx = columns > 0 ? box.Width() / columns : 0;
    const double dy = rows > 0 ? (box.ymin - box.ymax) / rows : 0;
    const auto pair = [swap](double x, double y) {
        return swap ? FormatG18(y) + " " + FormatG18(x) + " " : FormatG18(x) + " " + FormatG18(y) + " ";
    };
    texts.envelopeLabels = swap ? "y x " : "x y ";
    texts.gridLabels = "x y ";
    texts.high = FormatInt(columns - 1) + " " + FormatInt(rows - 1) + " ";
    texts.lower = pair(box.xmin, box.ymin);
    texts.upper = pair(box.xmax, box.ymax);
    // The origin is the centre of the top left cell, half a step in from the corner: (5, 45) in
    // the example above.
    texts.origin = pair(box.xmin + dx / 2, box.ymax + dy / 2);
    // Swapping exchanges the components within each vector but not the vectors: the column vector
    // stays first, as (0, 10) instead of (10, 0), and the row vector becomes (-10, 0).
    texts.offsetVectors = {swap ? std::vector<double>{0, dx} : std::vector<double>{dx, 0},
                           swap ? std::vector<double>{dy, 0} : std::vector<double>{0, dy}};
}

// The number of steps (grid high) and the step of a dimension axis.
std::pair<std::string, double> AxisSteps(const MdDimension& dimension, double minimum, double maximum,
                                         bool regular) {
    IPropertySet* properties = dimension.properties.Get();
    const double interval =
        MdNumber(*MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Interval).Get()).value_or(0);
    // A time axis is measured in days while its interval is in the dimension's unit, so the span
    // is converted first. Where a day has 24 units, a span of 2 days at an interval of 6 gives 2 *
    // 24 / 6 = 8 steps of 6 / 24 = 0.25 days. This applies to irregular time dimensions too.
    if (IsTimeDimension(dimension.name) && interval > 0) {
        const double perDay = UnitsPerDay(DimensionUnit(properties, regular, true));
        return {CountText((maximum - minimum) * perDay / interval), interval / perDay};
    }
    // From 0 to 100 at an interval of 25 this gives 4, the index of the last of five positions
    // counted from 0, which is what the grid's upper limit needs.
    if (regular && interval > 0) return {CountText((maximum - minimum) / interval), interval};
    // Irregular values (or a step that is not given): the values themselves are the steps.
    const double count = dimension.values.empty() ? 0 : static_cast<double>(dimension.values.size() - 1);
    // With at most one value the count is 0 and must not become a divisor, so the interval is
    // returned as it is. Otherwise a missing interval is replaced by the mean spacing: the values
    // 0, 10 and 50 give 2 steps of 25.
    if (interval > 0 || count == 0) return {CountText(count), interval};
    return {CountText(count), (maximum - minimum) / count};
}

// Appends one item per dimension to every text, so that the n-th item of each belongs to the same
// axis. An addition to one text without the others would shift the axes against each other.
void DimensionTexts(const MdVariable& first, AxisTexts& texts) {
    const int count = static_cast<int>(first.dimensions.size());
    texts.dimensions = count;
    for (int i = 0; i < count; ++i) {
        const MdDimension& dimension = first.dimensions[static_cast<std::size_t>(i)];
        IPropertySet* properties = dimension.properties.Get();
        const zo::Variant minimumValue = MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Minimum);
        const zo::Variant maximumValue = MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Maximum);
        // A limit that is no number counts as 0 in the corners and the origin, but it keeps the
        // dimension from supplying the time period below.
        const std::optional<double> minimum = MdNumber(*minimumValue.Get());
        const std::optional<double> maximum = MdNumber(*maximumValue.Get());
        const bool regular =
            MdFlag(properties, RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals, false);
        const bool isTime = IsTimeDimension(dimension.name);
        const std::string name = Utf16ToUtf8(dimension.name);
        texts.envelopeLabels += name + " ";
        texts.gridLabels += name + " ";
        texts.lower += FormatG18(minimum.value_or(0)) + " ";
        texts.origin += FormatG18(minimum.value_or(0)) + " ";
        // The extent covers the last cell: to the end of its range for a dimension of ranges.
        const double end = MdExtentEnd(dimension, maximum.value_or(0));
        texts.upper += FormatG18(end) + " ";
        texts.low += "0 ";
        // The steps are counted to the maximum, not to the end used for the upper corner: the last
        // cell's range widens the extent but adds no further grid position.
        const auto [high, step] = AxisSteps(dimension, minimum.value_or(0), maximum.value_or(0), regular);
        texts.high += high + " ";
        texts.unitLabels += (isTime ? std::string(kTimeAxisUnitLabel)
                                    : Utf16ToUtf8(UomLabel(DimensionUnit(properties, regular, false)))) +
                            " ";
        // Every earlier vector gets a zero for the new axis before the new vector is sized from
        // the first one, so all have equal length again. With dx = 10, dy = -10 and a step of 25
        // the result is (10, 0, 0), (0, -10, 0) and (0, 0, 25).
        for (std::vector<double>& vector : texts.offsetVectors) vector.push_back(0);
        std::vector<double> own(texts.offsetVectors.front().size(), 0.0);
        own.back() = step;
        texts.offsetVectors.push_back(std::move(own));
        // Only the first time dimension that passes is taken. Both limits must be stored as a
        // double or a date; a number held in another type still appears on the axis but gives no
        // period.
        if (isTime && !texts.time && minimum && maximum &&
            (minimumValue.Type() == VT_R8 || minimumValue.Type() == VT_DATE) &&
            (maximumValue.Type() == VT_R8 || maximumValue.Type() == VT_DATE))
            texts.time = std::make_pair(*minimum, end);
    }
}

// The elements are written in the order description, nil values, unit, constraint. The scopes
// opened last stay open to the end of the function, so the intervals fall inside the allowed
// values.
void WriteField(XmlWriter& xml, const MdVariable& variable, const NoDataValues& noData,
                LONG pixelType) {
    XmlScope field(xml, swe::kField, {{attribute::kName, SanitizeCoverageName(variable.name)}});
    XmlScope quantity(xml, swe::kQuantity);
    xml.Element(swe::kDescription, MdDescription(variable));
    // The nil values come before the unit, as in the base description.
    if (!noData.values.empty()) {
        XmlScope property(xml, swe::kNilValuesProperty);
        XmlScope values(xml, swe::kNilValues);
        for (double value : noData.values)
            xml.Element(swe::kNilValue, FormatG18(value), {{attribute::kReason, kNilInapplicableUri}});
    }
    zo::Variant unit = MdProperty(variable.properties.Get(), RasterDB::c_name_MdInfo_Variable_Unit);
    // The code attribute gets a word even when the variable names no unit.
    const std::u16string unitText = unit.Text().empty() ? u"unknown" : std::u16string(unit.Text());
    xml.EmptyElement(swe::kUom, {{attribute::kCode, unitText}});
    XmlScope constraint(xml, swe::kConstraint);
    XmlScope allowed(xml, swe::kAllowedValues);
    const auto statistics = MdStatistics(variable.properties.Get());
    for (const auto& [minimum, maximum] : statistics)
        xml.Element(swe::kInterval, FormatLf(minimum) + " " + FormatLf(maximum));
    // A variable without statistics is given the full range of the raster's pixel type, where the
    // 1.1.x description writes an empty range.
    if (statistics.empty()) xml.Element(swe::kInterval, PixelValueRange(pixelType));
}

}  // namespace

HRESULT DescribeMultidimensional201(WCSImageServer& server, LONG coverage, ResponseWriter& out) {
    MdRasterFacts facts;
    if (!ReadMdRasterFacts(server, coverage, facts)) return E_FAIL;
    ComPtr<IMultidimensionalInfo> info = server.m_mdInfo.As<IMultidimensionalInfo>();
    const std::vector<MdVariable> variables = ReadMdVariables(info.Get());
    // With no variable there is no first one to take dimensions from, so the coverage is described
    // as an ordinary raster. This must stay ahead of the call to front() below, which is undefined
    // on an empty vector.
    if (variables.empty()) {
        CoverageDescription201 description;
        description.coverage = coverage;
        description.extent = facts.extent.Get();
        description.columns = facts.columns;
        description.rows = facts.rows;
        description.bandCount = server.m_bandCount;
        description.name = CoverageName(server, coverage);
        description.description = description.name;
        description.noData = facts.noData.Get();
        description.pixelType = facts.pixelType;
        return WriteCoverageDescription201(server, description, out);
    }
    // Tested before the first write, so this failure leaves no half-written description behind.
    if (!facts.extent) return E_INVALIDARG;

    const LONG code = CoverageCrsCode(server, coverage);
    ComPtr<ISpatialReference> reference;
    const bool hasReference = server.CreateSpatialReference(code, reference.Out()) == 0 && reference;
    const CoverageBox box = ProjectedBox(facts.extent.Get(), reference.Get());
    AxisTexts texts;
    SpatialTexts(box, facts.columns, facts.rows, XmlUtils::GmlSwapAxis(code), texts);
    const std::string spatialUnit = hasReference ? Utf16ToUtf8(UnitLabel(reference.Get())) : "unknown";
    // Both spatial axes share the unit of the reference system, or "unknown" without one. This is
    // an assignment, so it must come before DimensionTexts appends its own units.
    texts.unitLabels = spatialUnit + " " + spatialUnit + " ";
    // Only the first variable shapes the grid; the others contribute a range field each but no
    // axes of their own.
    DimensionTexts(variables.front(), texts);

    const std::string id = Utf16ToUtf8(CoverageIdentifier201(server, coverage));
    const std::string crsUri = EpsgCrsUri(code);
    // Two dimensions on top of the spatial axes give "4", used for the envelope as well as for the
    // grid.
    const std::string dimension = FormatInt(texts.dimensions + 2);
    const std::string envelope = texts.time ? "gml:EnvelopeWithTimePeriod" : "gml:Envelope";
    // A description stands inside the root of the descriptions document. Its start tag runs on
    // into the boundedBy line, and its end tag is broken before the ">" (no line feed after it).
    XmlWriter xml(out, kXmlStep);
    xml.StartTagOpen(wcs20::kCoverageDescription, {{gml::kId, id}});
    {
        XmlShift content(xml, kXmlStep);
        {
            XmlScope boundedBy(xml, gml::kBoundedBy);
            XmlScope envelopeScope(xml, envelope,
                         {{attribute::kSrsName, crsUri},
                          {attribute::kAxisLabels, texts.envelopeLabels},
                          {attribute::kUomLabels, texts.unitLabels},
                          {attribute::kSrsDimension, dimension}});
            xml.Element(gml::kLowerCorner, texts.lower);
            xml.Element(gml::kUpperCorner, texts.upper);
            // Written under the same condition that chose the envelope's name, so the two must be
            // changed together.
            if (texts.time) xml.Raw(TimePositions(texts.time->first, texts.time->second));
        }
        xml.Element(wcs20::kCoverageId, id);
        // This goes straight to out, not through xml, and has to be called here to land between
        // the identifier and the domain set.
        if (server.m_supportEOProfile) WriteEOMetadata(server, coverage, u"", out);
        {
            XmlScope domainSet(xml, gml::kDomainSet);
            XmlScope grid(xml, gml::kRectifiedGrid, {{gml::kId, "grid_" + id}, {attribute::kDimension, dimension}});
            {
                XmlScope limits(xml, gml::kLimits);
                XmlScope gridEnvelope(xml, gml::kGridEnvelope);
                xml.Element(gml::kLow, texts.low);
                xml.Element(gml::kHigh, texts.high);
            }
            xml.Element(gml::kAxisLabels, texts.gridLabels);
            {
                XmlScope origin(xml, gml::kOrigin);
                XmlScope point(xml, gml::kPoint, {{gml::kId, "grid_origin_" + id}, {attribute::kSrsName, crsUri}});
                xml.Element(gml::kPos, texts.origin);
            }
            for (std::size_t i = 0; i < texts.offsetVectors.size(); ++i) {
                const std::string vector = JoinG18(texts.offsetVectors[i]);
                // The first two vectors are the spatial ones and refer to the reference system.
                // Those of the dimensions lie outside it and carry the list of units instead,
                // which names the units of all axes.
                if (i < 2)
                    xml.Element(gml::kOffsetVector, vector, {{attribute::kSrsName, crsUri}});
                else
                    xml.Element(gml::kOffsetVector, vector, {{attribute::kUomLabels, texts.unitLabels}});
            }
        }
        {
            // The block ends here so that the record and range type are closed before the service
            // parameters begin.
            XmlScope rangeType(xml, gmlcov::kRangeType);
            XmlScope record(xml, swe::kDataRecord);
            for (const MdVariable& variable : variables)
                WriteField(xml, variable, MdFieldNoData(variables, variable, *facts.noData.Get()), facts.pixelType);
        }
        XmlScope parameters(xml, wcs20::kServiceParameters);
        xml.Element(wcs20::kCoverageSubtype, CoverageSubtype201(server));
        xml.Element(wcs20::kNativeFormat, "image/tiff");
    }
    // The start tag was opened by hand, not by a scope, so the end tag has to be written by hand
    // as well, after the block above has closed everything inside it.
    xml.Indent();
    xml.Raw("</" + std::string(wcs20::kCoverageDescription) + "\n>");
    return S_OK;
}
