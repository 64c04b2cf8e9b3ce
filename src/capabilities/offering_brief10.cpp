// The content entry of a coverage in the WCS 1.0.0 capabilities.
#include <string>

#include "capabilities/coverage_box.h"
#include "capabilities/document_names.h"
#include "capabilities/document_text.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

HRESULT WCSBaseServer::WriteCoverageOfferingBrief(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    const CoverageBox box = LonLatBox(*this, coverage);
    XmlWriter xml(out);
    XmlScope brief(xml, "CoverageOfferingBrief", 4);
    std::u16string website = GetConfigText(u"ProviderWebsite");
    if (!website.empty())
        xml.EmptyElement("metadataLink", 4, {{"about", website}, {"metadataType", "other"}});
    std::string description = EscapedText(CoverageDescription(*this, coverage));
    if (!description.empty()) xml.ElementMarkup("description", description, 4);
    xml.ElementMarkup("name", EscapedText(CoverageIdentifier10(*this, coverage)), 4);
    xml.ElementMarkup("label", EscapedText(CoverageName(*this, coverage)), 4);
    XmlScope envelope(xml, "lonLatEnvelope", 4, {{"srsName", kCrs84Urn}});
    xml.Element("gml:pos", FormatG18(box.xmin) + " " + FormatG18(box.ymin), 6,
                {{"dimension", "2"}});
    xml.Element("gml:pos", FormatG18(box.xmax) + " " + FormatG18(box.ymax), 6,
                {{"dimension", "2"}});
    return S_OK;
}
