// The content entry of a coverage in the WCS 1.1.x capabilities.
#include "capabilities/coverage_box.h"
#include "capabilities/document_text.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

HRESULT WCSBaseServer::WriteCoverageSummary11(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    const CoverageBox box = LonLatBox(*this, coverage);
    XmlWriter xml(out);
    XmlScope summary(xml, "CoverageSummary", 4);
    xml.ElementMarkup("ows:Title", EscapedText(CoverageName(*this, coverage)), 6);
    xml.ElementMarkup("ows:Abstract", EscapedText(CoverageDescription(*this, coverage)), 6);
    {
        XmlScope bounds(xml, "ows:WGS84BoundingBox", 6);
        xml.Element("ows:LowerCorner", FormatG18(box.xmin) + " " + FormatG18(box.ymin), 8);
        xml.Element("ows:UpperCorner", FormatG18(box.xmax) + " " + FormatG18(box.ymax), 8);
    }
    xml.ElementMarkup("Identifier", EscapedText(CoverageIdentifier10(*this, coverage)), 6);
    return S_OK;
}
