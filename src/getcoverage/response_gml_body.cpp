#include "getcoverage/response_gml_body.h"

#include <string_view>
#include <utility>

#include "host/com/utf.h"
#include "server/catalog_identity.h"
#include "util/text_escape.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

// The body's sections stand one step inside the coverage's root element.
constexpr int kSectionIndent = kXmlStep;

constexpr std::string_view kRangeType = "gmlcov:rangeType";

std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::string JoinIntegers(const std::vector<std::int64_t>& values) {
    std::string text;
    for (std::int64_t value : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(value);
    }
    return text;
}

std::string GridId(std::string_view prefix, const std::string& coverageId) {
    return GmlIdText(AsciiToUtf16(prefix), Utf8ToUtf16(coverageId));
}

std::string SrsNameUrl(std::int32_t epsgCode) {
    return "http://www.opengis.net/def/crs/EPSG/0/" + std::to_string(epsgCode);
}

// The srsName attribute when the description has an EPSG code, followed by the others.
std::vector<XmlAttribute> WithSrsName(const std::string& srsName,
                                      std::initializer_list<XmlAttribute> others) {
    std::vector<XmlAttribute> attributes;
    if (!srsName.empty()) attributes.emplace_back("srsName", srsName);
    attributes.insert(attributes.end(), others.begin(), others.end());
    return attributes;
}

void AppendBoundedBy(XmlWriter& out, const GmlCoverageBody& body, const std::string& srsName,
                     const std::string& dimension) {
    const bool withTime = body.timeText.size() > 1;
    const std::string_view envelope = withTime ? "gml:EnvelopeWithTimePeriod" : "gml:Envelope";
    XmlScope boundedBy(out, "gml:boundedBy");
    XmlScope box(out, envelope,
                 WithSrsName(srsName, {{"axisLabels", JoinWords(body.grid.axisLabels)},
                                       {"uomLabels", JoinWords(body.grid.uomLabels)},
                                       {"srsDimension", dimension}}));
    out.ElementMarkup("gml:lowerCorner", JoinG18(body.grid.lowerCorner));
    out.ElementMarkup("gml:upperCorner", JoinG18(body.grid.upperCorner));
    out.Raw(body.timeText);
}

void AppendDomainSet(XmlWriter& out, const GmlCoverageBody& body, const std::string& srsName,
                     const std::string& dimension) {
    XmlScope domainSet(out, "gml:domainSet");
    XmlScope grid(out, "gml:RectifiedGrid",
                  {{"dimension", dimension}, {"gml:id", GridId("grid_", body.coverageId)}});
    {
        XmlScope limits(out, "gml:limits");
        XmlScope envelope(out, "gml:GridEnvelope");
        out.ElementMarkup("gml:low", JoinIntegers(body.grid.gridLow));
        out.ElementMarkup("gml:high", JoinIntegers(body.grid.gridHigh));
    }
    out.Element("gml:axisLabels", JoinWords(body.grid.gridAxisLabels));
    {
        XmlScope origin(out, "gml:origin");
        std::vector<XmlAttribute> point = {
            XmlAttribute("gml:id", GridId("grid_origin_", body.coverageId))};
        if (!srsName.empty()) point.emplace_back("srsName", srsName);
        XmlScope pointScope(out, "gml:Point", point);
        out.ElementMarkup("gml:pos", JoinG18(body.grid.origin));
    }
    const std::vector<XmlAttribute> vectorAttributes = WithSrsName(srsName, {});
    for (const auto& vector : body.grid.offsetVectors)
        out.ElementMarkup("gml:offsetVector", JoinG18(vector), vectorAttributes);
}

void AppendFileRangeSet(XmlWriter& out, const GmlCoverageBody& body) {
    const std::string reference = "cid:" + body.coverageId + "." + body.extension;
    XmlScope rangeSet(out, "gml:rangeSet");
    XmlScope file(out, "gml:File");
    out.EmptyElement("gml:rangeParameters",
                     {{"xlink:href", reference}, {"xlink:arcrole", "fileReference"}});
    out.Element("gml:fileReference", reference);
    out.EmptyElement("gml:fileStructure");
    out.Element("gml:mimeType", body.mimeType);
}

// The nil values stand one step further in than the quantity's other elements.
void AppendNilValue(XmlWriter& out, double value) {
    XmlShift further(out, kXmlStep);
    XmlScope nilValues(out, "swe:nilValues");
    XmlScope nilValuesList(out, "swe:NilValues");
    out.ElementMarkup("swe:nilValue", FormatG18(value),
                      {{"reason", "http://www.opengis.net/def/nil/OGC/0/inapplicable"}});
}

void AppendRangeType(XmlWriter& out, const GmlCoverageBody& body) {
    XmlScope rangeType(out, kRangeType);
    XmlScope record(out, "swe:DataRecord");
    for (const auto& field : body.fields) {
        XmlScope fieldScope(out, "swe:field",
                            {{"name", std::u16string_view(SanitizeCoverageName(field.name))}});
        XmlScope quantity(out, "swe:Quantity");
        out.Element("swe:description", std::u16string_view(field.name));
        // swe:nilValues precedes swe:uom in the SWE Common 2.0 schema.
        if (field.nilValue) AppendNilValue(out, *field.nilValue);
        const std::u16string uom = field.uom.empty() ? u"unknown" : field.uom;
        out.EmptyElement("swe:uom", {{"code", std::u16string_view(uom)}});
        XmlScope constraint(out, "swe:constraint");
        XmlScope allowed(out, "swe:AllowedValues");
        out.ElementMarkup("swe:interval", body.intervalText);
    }
}

}  // namespace

GmlGridGeometry MakeExportGrid(double minX, double minY, double maxX, double maxY,
                               std::int64_t cols, std::int64_t rows, bool latitudeFirst,
                               std::vector<std::string> axisLabels,
                               std::vector<std::string> uomLabels) {
    const double cellX = cols > 0 ? (maxX - minX) / static_cast<double>(cols) : 0.0;
    const double cellY = rows > 0 ? (maxY - minY) / static_cast<double>(rows) : 0.0;
    const double originX = minX + cellX / 2.0;
    const double originY = maxY - cellY / 2.0;

    GmlGridGeometry grid;
    grid.axisLabels = std::move(axisLabels);
    grid.uomLabels = std::move(uomLabels);
    grid.gridLow = {0, 0};
    grid.gridHigh = {cols - 1, rows - 1};
    if (latitudeFirst) {
        grid.lowerCorner = {minY, minX};
        grid.upperCorner = {maxY, maxX};
        grid.origin = {originY, originX};
        grid.offsetVectors = {{0.0, cellX}, {-cellY, 0.0}};
    } else {
        grid.lowerCorner = {minX, minY};
        grid.upperCorner = {maxX, maxY};
        grid.origin = {originX, originY};
        grid.offsetVectors = {{cellX, 0.0}, {0.0, -cellY}};
    }
    // Each grid axis takes the label of the CRS axis it moves along.
    grid.gridAxisLabels = grid.axisLabels;
    if (latitudeFirst && grid.gridAxisLabels.size() == 2)
        std::swap(grid.gridAxisLabels[0], grid.gridAxisLabels[1]);
    return grid;
}

std::string BuildGmlCoverageBody(const GmlCoverageBody& body) {
    const std::string srsName = body.epsgCode > 0 ? SrsNameUrl(body.epsgCode) : std::string();
    const std::string dimension = std::to_string(body.grid.axisLabels.size());
    std::string text;
    StringSink sink(text);
    XmlWriter out(sink, kSectionIndent);
    AppendBoundedBy(out, body, srsName, dimension);
    AppendDomainSet(out, body, srsName, dimension);
    if (!body.inlineData) AppendFileRangeSet(out, body);
    AppendRangeType(out, body);
    return text;
}

std::size_t RangeTypeOffset(std::string_view body) {
    // The range type's start tag as the body writes it, at its indentation.
    const std::string start =
        std::string(static_cast<std::size_t>(kSectionIndent), ' ') + "<" + std::string(kRangeType) + ">";
    const std::size_t at = body.find(start);
    return at == std::string_view::npos ? body.size() : at;
}
