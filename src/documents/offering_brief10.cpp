// The content entry of a coverage in the WCS 1.0.0 capabilities.
#include "documents/offering_brief10.h"

#include <string>

#include "capabilities/capabilities.h"
#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

using namespace document_names::wcs10;
namespace attribute = document_names::attribute;
namespace gml = document_names::gml;

void WriteMetadataLink10(WCSBaseServer& server, XmlWriter& xml) {
    std::u16string website = server.GetConfigText(u"ProviderWebsite");
    if (!website.empty())
        xml.EmptyElement(kMetadataLink,
                         {{attribute::kAbout, website}, {attribute::kMetadataType, "other"}});
}

void WriteOfferingBriefElements(WCSBaseServer& server, LONG coverage, std::u16string_view label,
                                std::u16string_view description, const CoverageBox& lonLat,
                                XmlWriter& xml) {
    WriteMetadataLink10(server, xml);
    std::string escapedDescription = EscapedText(description);
    if (!escapedDescription.empty()) xml.ElementMarkup(kDescription, escapedDescription);
    xml.ElementMarkup(kName, EscapedText(CoverageIdentifier10(server, coverage)));
    xml.ElementMarkup(kLabel, EscapedText(label));
    XmlScope envelope(xml, kLonLatEnvelope, {{attribute::kSrsName, kCrs84Urn}});
    xml.Element(gml::kPos, CoordinatePair(lonLat.xmin, lonLat.ymin), {{attribute::kDimension, "2"}});
    xml.Element(gml::kPos, CoordinatePair(lonLat.xmax, lonLat.ymax), {{attribute::kDimension, "2"}});
}

HRESULT WCSBaseServer::WriteCoverageOfferingBrief(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    XmlWriter xml(out, kCoverageEntryIndent);
    // The brief's elements stand at its own indentation.
    XmlScope brief(xml, kCoverageOfferingBrief, {}, {.step = 0});
    WriteOfferingBriefElements(*this, coverage, CoverageName(*this, coverage),
                               CoverageDescription(*this, coverage), LonLatBox(*this, coverage),
                               xml);
    return S_OK;
}
