// The content entry of a coverage in the WCS 1.1.x capabilities.
#include "capabilities/capabilities.h"
#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace ows = document_names::ows;
namespace wcs11 = document_names::wcs11;

HRESULT WCSBaseServer::WriteCoverageSummary11(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    XmlWriter xml(out, kCoverageEntryIndent);
    XmlScope summary(xml, wcs11::kCoverageSummary);
    xml.ElementMarkup(ows::kTitle, EscapedText(CoverageName(*this, coverage)));
    xml.ElementMarkup(ows::kAbstract, EscapedText(CoverageDescription(*this, coverage)));
    WriteLonLatBoundingBox(*this, coverage, xml);
    xml.ElementMarkup(wcs11::kIdentifier, EscapedText(CoverageIdentifier10(*this, coverage)));
    return S_OK;
}
