// The content entry of a coverage in the WCS 1.0.0 capabilities.
#include <string>

#include "capabilities/coverage_box.h"
#include "capabilities/document_text.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

using namespace document_names::wcs10;
namespace attribute = document_names::attribute;
namespace gml = document_names::gml;

// Coverage numbers start at 1. A number outside 1 to m_coverageCount writes nothing and still
// returns S_OK, unlike DescribeCoverage11, which answers the same test with E_INVALIDARG.
HRESULT WCSBaseServer::WriteCoverageOfferingBrief(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    const CoverageBox box = LonLatBox(*this, coverage);
    XmlWriter xml(out);
    XmlScope brief(xml, kCoverageOfferingBrief, 4);
    std::u16string website = GetConfigText(u"ProviderWebsite");
    // The website link and the description are left out when empty; the name and the label further
    // down are written without such a test.
    if (!website.empty())
        xml.EmptyElement(kMetadataLink, 4,
                         {{attribute::kAbout, website}, {attribute::kMetadataType, "other"}});
    std::string description = EscapedText(CoverageDescription(*this, coverage));
    if (!description.empty()) xml.ElementMarkup(kDescription, description, 4);
    xml.ElementMarkup(kName, EscapedText(CoverageIdentifier10(*this, coverage)), 4);
    xml.ElementMarkup(kLabel, EscapedText(CoverageName(*this, coverage)), 4);
    // Declared after the brief scope, so it is destroyed first and its end tag comes before that
    // of the brief. The two positions inside are the minimum corner and then the maximum corner,
    // each with x before y.
    XmlScope envelope(xml, kLonLatEnvelope, 4, {{attribute::kSrsName, kCrs84Urn}});
    xml.Element(gml::kPos, FormatG18(box.xmin) + " " + FormatG18(box.ymin), 6,
                {{attribute::kDimension, "2"}});
    xml.Element(gml::kPos, FormatG18(box.xmax) + " " + FormatG18(box.ymax), 6,
                {{attribute::kDimension, "2"}});
    return S_OK;
}
