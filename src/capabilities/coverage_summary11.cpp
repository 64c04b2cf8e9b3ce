// The content entry of a coverage in the WCS 1.1.x capabilities.
#include "capabilities/coverage_box.h"
#include "capabilities/document_text.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace ows = document_names::ows;
namespace wcs11 = document_names::wcs11;

HRESULT WCSBaseServer::WriteCoverageSummary11(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    XmlWriter xml(out);
    XmlScope summary(xml, wcs11::kCoverageSummary, 4);
    xml.ElementMarkup(ows::kTitle, EscapedText(CoverageName(*this, coverage)), 6);
    xml.ElementMarkup(ows::kAbstract, EscapedText(CoverageDescription(*this, coverage)), 6);
    WriteLonLatBoundingBox(*this, coverage, xml, 6);
    xml.ElementMarkup(wcs11::kIdentifier, EscapedText(CoverageIdentifier10(*this, coverage)), 6);
    return S_OK;
}
