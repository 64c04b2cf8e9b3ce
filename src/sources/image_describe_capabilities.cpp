// The capabilities entries of an image service: its dataset coverages as every raster's, the
// coverage the service renders itself from the service grid.
#include "capabilities/capabilities.h"
#include "documents/coverage_box.h"
#include "server/catalog_identity.h"
#include "documents/document_text.h"
#include "server/response_writer.h"
#include "sources/image_describe.h"
#include "sources/wcs_image_server.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace attribute = document_names::attribute;
namespace gml = document_names::gml;
namespace ows = document_names::ows;
namespace wcs10 = document_names::wcs10;
namespace wcs11 = document_names::wcs11;
namespace wcs20 = document_names::wcs20;

// The longitude/latitude reference of the 1.0.0 brief of a rendered coverage.
constexpr std::string_view kLonLatSrsName10 = "WGS84(DD)";

// Coverage numbers count from 1: with an m_coverageCount of 3, the numbers 1 to 3 pass while 0 and
// 4 do not, and with a count of 0 none passes.
bool InCatalog(const WCSImageServer& server, LONG coverage) {
    return coverage >= 1 && coverage <= server.m_coverageCount;
}

}  // namespace

HRESULT WCSImageServer::WriteCoverageOfferingBrief(LONG coverage, ResponseWriter& out) {
    // The recorded build mode decides, not the request. In another mode the base writes the entry,
    // and the range check below is not reached.
    if (m_buildMode != ImageBuildMode::Service) return WCSBaseServer::WriteCoverageOfferingBrief(coverage, out);
    // A number outside the catalog puts nothing into the response and still reports success, so
    // the caller cannot tell it from a written entry. The describe methods answer E_INVALIDARG in
    // the same case.
    if (!InCatalog(*this, coverage)) return S_OK;
    const CoverageBox box = ServiceLonLatBox(*this);
    XmlWriter xml(out, kCoverageEntryIndent);
    XmlScope brief(xml, wcs10::kCoverageOfferingBrief, {}, {.step = 0});
    xml.ElementMarkup(wcs10::kName, EscapedText(CoverageIdentifier10(*this, coverage)));
    xml.ElementMarkup(wcs10::kLabel, EscapedText(CoverageName(*this, coverage)));
    // Declared after name and label so that those stand directly in the brief and only the two
    // positions fall inside the envelope. Being declared last, it is also destroyed before the
    // brief.
    XmlScope envelope(xml, wcs10::kLonLatEnvelope, {{attribute::kSrsName, kLonLatSrsName10}});
    // The lower corner comes first, each with longitude before latitude: a box from -10 to 5 east
    // and 40 to 50 north gives the pairs (-10, 40) and (5, 50).
    xml.Element(gml::kPos, CoordinatePair(box.xmin, box.ymin), {{attribute::kDimension, "2"}});
    xml.Element(gml::kPos, CoordinatePair(box.xmax, box.ymax), {{attribute::kDimension, "2"}});
    return S_OK;
}

HRESULT WCSImageServer::WriteCoverageSummary11(LONG coverage, ResponseWriter& out) {
    if (m_buildMode != ImageBuildMode::Service) return WCSBaseServer::WriteCoverageSummary11(coverage, out);
    if (!InCatalog(*this, coverage)) return S_OK;
    XmlWriter xml(out, kCoverageEntryIndent);
    XmlScope summary(xml, wcs11::kCoverageSummary);
    // Title and abstract are the service's own texts; only the identifier below depends on the
    // coverage number.
    xml.ElementMarkup(ows::kTitle, EscapedText(m_serviceName.View()));
    xml.ElementMarkup(ows::kAbstract, EscapedText(m_serviceDescription.View()));
    WriteLonLatBoundingBox(ServiceLonLatBox(*this), xml);
    xml.ElementMarkup(wcs11::kIdentifier, EscapedText(CoverageIdentifier10(*this, coverage)));
    return S_OK;
}

HRESULT WCSImageServer::WriteCoverageSummary201(LONG coverage, ResponseWriter& out) {
    if (m_buildMode != ImageBuildMode::Service) return WCSBaseServer::WriteCoverageSummary201(coverage, out);
    if (!InCatalog(*this, coverage)) return S_OK;
    XmlWriter xml(out, kCoverageEntryIndent);
    XmlScope summary(xml, wcs20::kCoverageSummary);
    // The 2.0 schema fixes a sequence, so the box must stay ahead of the identifier and the
    // subtype.
    WriteLonLatBoundingBox(ServiceLonLatBox(*this), xml);
    xml.Element(wcs20::kCoverageId, CoverageIdentifier201(*this, coverage));
    xml.Element(wcs20::kCoverageSubtype, CoverageSubtype201(*this));
    return S_OK;
}
