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

// A count as "%d", saturated to the 32-bit range (0 for what is no number).
std::string CountText(double count) {
    if (!std::isfinite(count)) return "0";
    constexpr double top = std::numeric_limits<std::int32_t>::max();
    return FormatInt(static_cast<std::int64_t>(std::trunc(std::fmin(std::fmax(count, -top), top))));
}

// The texts of the axes, each item followed by one blank.
struct AxisTexts {
    std::string envelopeLabels;
    std::string gridLabels;
    std::string unitLabels;
    std::string low = "0 0 ";
    std::string high;
    std::string lower;
    std::string upper;
    std::string origin;
    std::string columnVector;
    std::string rowVector;
    std::vector<std::string> dimensionVectors;
    int dimensions = 0;
    std::optional<std::pair<double, double>> time;
};

// The spatial part, in the axis order of the reference system for coordinates; the grid axes
// are columns first, then rows, as in every 2.0.1 description.
void SpatialTexts(const CoverageBox& box, LONG columns, LONG rows, bool swap, AxisTexts& texts) {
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
    texts.origin = pair(box.xmin + dx / 2, box.ymax + dy / 2);
    texts.columnVector = swap ? "0 " + FormatG18(dx) : FormatG18(dx) + " 0";
    texts.rowVector = swap ? FormatG18(dy) + " 0" : "0 " + FormatG18(dy);
}

// The number of steps (grid high) and the step of a dimension axis.
std::pair<std::string, double> AxisSteps(const MdDimension& dimension, double minimum, double maximum,
                                         bool regular) {
    IPropertySet* properties = dimension.properties.Get();
    const double interval =
        MdNumber(*MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Interval).Get()).value_or(0);
    if (IsTimeDimension(dimension.name) && interval > 0) {
        const double perDay = UnitsPerDay(DimensionUnit(properties, regular, true));
        return {CountText((maximum - minimum) * perDay / interval), interval / perDay};
    }
    if (regular && interval > 0) return {CountText((maximum - minimum) / interval), interval};
    // Irregular values (or a step that is not given): the values themselves are the steps.
    const double count = dimension.values.empty() ? 0 : static_cast<double>(dimension.values.size() - 1);
    if (interval > 0 || count == 0) return {CountText(count), interval};
    return {CountText(count), (maximum - minimum) / count};
}

void DimensionTexts(const MdVariable& first, AxisTexts& texts) {
    const int count = static_cast<int>(first.dimensions.size());
    texts.dimensions = count;
    for (int i = 0; i < count; ++i) {
        const MdDimension& dimension = first.dimensions[static_cast<std::size_t>(i)];
        IPropertySet* properties = dimension.properties.Get();
        const zo::Variant minimumValue = MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Minimum);
        const zo::Variant maximumValue = MdProperty(properties, RasterDB::c_name_MdInfo_Dimension_Maximum);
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
        texts.upper += FormatG18(maximum.value_or(0)) + " ";
        texts.low += "0 ";
        const auto [high, step] = AxisSteps(dimension, minimum.value_or(0), maximum.value_or(0), regular);
        texts.high += high + " ";
        texts.unitLabels += (isTime ? std::string(kTimeAxisUnitLabel)
                                    : Utf16ToUtf8(DimensionUnit(properties, regular, false))) +
                            " ";
        std::string leading;
        for (int k = 0; k < i + 2; ++k) leading += "0 ";
        std::string trailing;
        for (int k = i + 1; k < count; ++k) trailing += k == i + 1 ? "0" : " 0";
        texts.dimensionVectors.push_back(leading + FormatG18(step) + " " + trailing);
        if (isTime && !texts.time && minimum && maximum &&
            (minimumValue.Type() == VT_R8 || minimumValue.Type() == VT_DATE) &&
            (maximumValue.Type() == VT_R8 || maximumValue.Type() == VT_DATE))
            texts.time = std::make_pair(*minimum, *maximum);
    }
}

std::string Attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + XmlEscapeUtf8(value) + "\"";
}

void WriteField(XmlWriter& xml, const MdVariable& variable, const NoDataValues& noData,
                LONG pixelType) {
    xml.Raw("        <swe:field name=\"" + XmlEscapeUtf8(SanitizeCoverageName(variable.name)) + "\">\n");
    xml.Raw("          <swe:Quantity>\n");
    xml.Raw("            <swe:description>" + XmlEscapeUtf8(MdDescription(variable)) +
            "</swe:description>\n");
    zo::Variant unit = MdProperty(variable.properties.Get(), RasterDB::c_name_MdInfo_Variable_Unit);
    const std::u16string unitText = unit.Text().empty() ? u"unknown" : std::u16string(unit.Text());
    xml.Raw("            <swe:uom code=\"" + XmlEscapeUtf8(unitText) + "\"/>\n");
    if (!noData.values.empty()) {
        xml.Raw("            <swe:nilValues>\n              <swe:NilValues>\n");
        for (double value : noData.values)
            xml.Raw("                <swe:nilValue reason=\"" + std::string(kNilInapplicableUri) + "\">" +
                    FormatG18(value) + "</swe:nilValue>\n");
        xml.Raw("              </swe:NilValues>\n            </swe:nilValues>\n");
    }
    xml.Raw("            <swe:constraint>\n              <swe:AllowedValues>\n");
    const auto statistics = MdStatistics(variable.properties.Get());
    for (const auto& [minimum, maximum] : statistics)
        xml.Raw("                <swe:interval>" + FormatLf(minimum) + " " + FormatLf(maximum) +
                "</swe:interval>\n");
    if (statistics.empty())
        xml.Raw("                <swe:interval>" + std::string(PixelValueRange(pixelType)) +
                "</swe:interval>\n");
    xml.Raw("              </swe:AllowedValues>\n            </swe:constraint>\n");
    xml.Raw("          </swe:Quantity>\n        </swe:field>\n");
}

}  // namespace

HRESULT DescribeMultidimensional201(WCSImageServer& server, LONG coverage, ResponseWriter& out) {
    MdRasterFacts facts;
    if (!ReadMdRasterFacts(server, coverage, facts)) return E_FAIL;
    ComPtr<IMultidimensionalInfo> info = server.m_mdInfo.As<IMultidimensionalInfo>();
    const std::vector<MdVariable> variables = ReadMdVariables(info.Get());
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
    if (!facts.extent) return E_INVALIDARG;

    const LONG code = CoverageCrsCode(server, coverage);
    ComPtr<ISpatialReference> reference;
    const bool hasReference = server.CreateSpatialReference(code, reference.Out()) == 0 && reference;
    const CoverageBox box = ProjectedBox(facts.extent.Get(), reference.Get());
    AxisTexts texts;
    SpatialTexts(box, facts.columns, facts.rows, XmlUtils::GmlSwapAxis(code), texts);
    const std::string spatialUnit = hasReference ? Utf16ToUtf8(UnitLabel(reference.Get())) : "unknown";
    texts.unitLabels = spatialUnit + " " + spatialUnit + " ";
    DimensionTexts(variables.front(), texts);

    const std::string id = XmlEscapeUtf8(CoverageIdentifier201(server, coverage));
    const std::string crsUri = EpsgCrsUri(code);
    const std::string dimension = FormatInt(texts.dimensions + 2);
    const std::string envelope = texts.time ? "gml:EnvelopeWithTimePeriod" : "gml:Envelope";
    XmlWriter xml(out);
    xml.Raw("  <wcs:CoverageDescription gml:id=\"" + id + "\">    <gml:boundedBy>\n");
    xml.Raw("      <" + envelope + Attribute("srsName", crsUri) + Attribute("axisLabels", texts.envelopeLabels) +
            Attribute("uomLabels", texts.unitLabels) + Attribute("srsDimension", dimension) + ">\n");
    xml.Raw("        <gml:lowerCorner>" + texts.lower + "</gml:lowerCorner>\n");
    xml.Raw("        <gml:upperCorner>" + texts.upper + "</gml:upperCorner>\n");
    if (texts.time) xml.Raw(TimePositions(texts.time->first, texts.time->second));
    xml.Raw("      </" + envelope + ">\n    </gml:boundedBy>\n");
    xml.Raw("    <wcs:CoverageId>" + id + "</wcs:CoverageId>\n");
    if (server.m_supportEOProfile) WriteEOMetadata(server, coverage, u"", out);
    xml.Raw("    <gml:domainSet>\n");
    xml.Raw("      <gml:RectifiedGrid gml:id=\"grid_" + id + "\"" + Attribute("dimension", dimension) + ">\n");
    xml.Raw("        <gml:limits>\n          <gml:GridEnvelope>\n");
    xml.Raw("            <gml:low>" + texts.low + "</gml:low>\n");
    xml.Raw("            <gml:high>" + texts.high + "</gml:high>\n");
    xml.Raw("          </gml:GridEnvelope>\n        </gml:limits>\n");
    xml.Raw("        <gml:axisLabels>" + XmlEscapeUtf8(texts.gridLabels) + "</gml:axisLabels>\n");
    xml.Raw("        <gml:origin>\n          <gml:Point gml:id=\"grid_origin_" + id + "\"" +
            Attribute("srsName", crsUri) + ">\n");
    xml.Raw("            <gml:pos>" + texts.origin + "</gml:pos>\n          </gml:Point>\n        </gml:origin>\n");
    for (const std::string* vector : {&texts.columnVector, &texts.rowVector})
        xml.Raw("        <gml:offsetVector" + Attribute("srsName", crsUri) + ">" + *vector +
                "</gml:offsetVector>\n");
    for (const std::string& vector : texts.dimensionVectors)
        xml.Raw("        <gml:offsetVector" + Attribute("uomLabels", texts.unitLabels) + ">" + vector +
                "</gml:offsetVector>\n");
    xml.Raw("      </gml:RectifiedGrid>\n    </gml:domainSet>\n");
    xml.Raw("    <gmlcov:rangeType>\n      <swe:DataRecord>\n");
    const NoDataValues noData = ReadNoDataValues(*facts.noData.Get());
    for (const MdVariable& variable : variables) WriteField(xml, variable, noData, facts.pixelType);
    xml.Raw("      </swe:DataRecord>\n    </gmlcov:rangeType>\n    <wcs:ServiceParameters>\n");
    xml.Raw("      <wcs:CoverageSubtype>" + std::string(CoverageSubtype201(server)) + "</wcs:CoverageSubtype>\n");
    xml.Raw("      <wcs:nativeFormat>image/tiff</wcs:nativeFormat>\n    </wcs:ServiceParameters>\n");
    xml.Raw("  </wcs:CoverageDescription\n>");
    return S_OK;
}
