#include "getcoverage/response_gml_body.h"

#include <charconv>
#include <string_view>

#include "getcoverage/response_xml_text.h"
#include "host/com/utf.h"

namespace {

std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::string JoinNumbers(const std::vector<double>& values) {
    std::string text;
    for (double value : values) {
        if (!text.empty()) text += ' ';
        text += FormatG18(value);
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

std::string SrsNameAttribute(std::int32_t epsgCode) {
    if (epsgCode <= 0) return {};
    return " srsName=\"http://www.opengis.net/def/crs/EPSG/0/" + std::to_string(epsgCode) + "\"";
}

void AppendBoundedBy(std::string& out, const GmlCoverageBody& body, const std::string& srsName,
                     const std::string& dimension) {
    const bool withTime = body.timeText.size() > 1;
    const char* envelope = withTime ? "gml:EnvelopeWithTimePeriod" : "gml:Envelope";
    out += "  <gml:boundedBy>\n    <";
    out += envelope;
    out += srsName + " axisLabels=\"" + JoinWords(body.grid.axisLabels) + "\" uomLabels=\"" +
           JoinWords(body.grid.uomLabels) + "\" srsDimension=" + dimension + ">\n";
    out += "      <gml:lowerCorner>" + JoinNumbers(body.grid.lowerCorner) + "</gml:lowerCorner>\n";
    out += "      <gml:upperCorner>" + JoinNumbers(body.grid.upperCorner) + "</gml:upperCorner>\n";
    out += body.timeText;
    out += "    </";
    out += envelope;
    out += ">\n  </gml:boundedBy>\n";
}

void AppendDomainSet(std::string& out, const GmlCoverageBody& body, const std::string& srsName,
                     const std::string& dimension) {
    out += "  <gml:domainSet>\n    <gml:RectifiedGrid dimension=" + dimension +
           " gml:id=\"grid_" + body.gmlId + "\">\n";
    out += "      <gml:limits>\n        <gml:GridEnvelope>\n";
    out += "          <gml:low>" + JoinIntegers(body.grid.gridLow) + "</gml:low>\n";
    out += "          <gml:high>" + JoinIntegers(body.grid.gridHigh) + "</gml:high>\n";
    out += "        </gml:GridEnvelope>\n      </gml:limits>\n";
    out += "      <gml:axisLabels>" + JoinWords(body.grid.axisLabels) + "</gml:axisLabels>\n";
    out += "      <gml:origin>\n        <gml:Point gml:id=\"grid_origin_" + body.gmlId + "\"" +
           srsName + ">\n";
    out += "          <gml:pos>" + JoinNumbers(body.grid.origin) + "</gml:pos>\n";
    out += "        </gml:Point>\n      </gml:origin>\n";
    for (const auto& vector : body.grid.offsetVectors)
        out += "      <gml:offsetVector" + srsName + ">" + JoinNumbers(vector) +
               "</gml:offsetVector>\n";
    out += "    </gml:RectifiedGrid>\n  </gml:domainSet>\n";
}

void AppendFileRangeSet(std::string& out, const GmlCoverageBody& body) {
    const std::string reference = "cid:" + body.coverageId + "." + body.extension;
    const std::string escaped = XmlEscapeUtf8(reference);
    out += "  <gml:rangeSet>\n    <gml:File>\n";
    out += "      <gml:rangeParameters xlink:href=\"" + escaped +
           "\" xlink:arcrole=\"fileReference\"/>\n";
    out += "      <gml:fileReference>" + escaped + "</gml:fileReference>\n";
    out += "      <gml:fileStructure/>\n";
    out += "      <gml:mimeType>" + body.mimeType + "</gml:mimeType>\n";
    out += "    </gml:File>\n  </gml:rangeSet>\n";
}

void AppendRangeType(std::string& out, const GmlCoverageBody& body) {
    out += "  <gmlcov:rangeType>\n    <swe:DataRecord>\n";
    for (const auto& field : body.fields) {
        out += "      <swe:field name=\"" + XmlEscapeUtf8(Utf16ToUtf8(SanitizeFieldName(field.name))) +
               "\">\n";
        out += "        <swe:Quantity>\n";
        out += "          <swe:description>" + XmlEscapeUtf8(Utf16ToUtf8(field.name)) +
               "</swe:description>\n";
        // swe:nilValues precedes swe:uom in the SWE Common 2.0 schema.
        if (field.nilValue) {
            out += "            <swe:nilValues>\n              <swe:NilValues>\n";
            out += "                <swe:nilValue "
                   "reason=\"http://www.opengis.net/def/nil/OGC/0/inapplicable\">" +
                   FormatG18(*field.nilValue) + "</swe:nilValue>\n";
            out += "              </swe:NilValues>\n            </swe:nilValues>\n";
        }
        const std::string uom = field.uom.empty() ? "unknown" : Utf16ToUtf8(field.uom);
        out += "          <swe:uom code=\"" + XmlEscapeUtf8(uom) + "\"/>\n";
        out += "          <swe:constraint>\n            <swe:AllowedValues>\n";
        out += "              <swe:interval>" + body.intervalText + "</swe:interval>\n";
        out += "            </swe:AllowedValues>\n          </swe:constraint>\n";
        out += "        </swe:Quantity>\n      </swe:field>\n";
    }
    out += "    </swe:DataRecord>\n  </gmlcov:rangeType>\n";
}

}  // namespace

std::string FormatG18(double value) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 18);
    return std::string(text, result.ptr);
}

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
    return grid;
}

std::string BuildGmlCoverageBody(const GmlCoverageBody& body) {
    const std::string srsName = SrsNameAttribute(body.epsgCode);
    const std::string dimension = "\"" + std::to_string(body.grid.axisLabels.size()) + "\"";
    std::string out;
    AppendBoundedBy(out, body, srsName, dimension);
    AppendDomainSet(out, body, srsName, dimension);
    if (!body.inlineData) AppendFileRangeSet(out, body);
    AppendRangeType(out, body);
    return out;
}
