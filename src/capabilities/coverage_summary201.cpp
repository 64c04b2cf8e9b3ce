#include "capabilities/coverage_summary201.h"

#include "capabilities/capabilities.h"
#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "documents/temporal_fragment.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace wcs20 = document_names::wcs20;
namespace wcseo = document_names::wcseo;

void WriteDatasetSeriesSummary(WCSBaseServer& server, LONG coverage, XmlWriter& xml) {
    const std::u16string series = DatasetSeriesIdentifier(server, coverage);
    const std::string period = TemporalFragment(server, TemporalKind::Period, series);
    if (period.empty()) return;
    XmlScope summary(xml, wcseo::kDatasetSeriesSummary);
    WriteLonLatBoundingBox(server, coverage, xml);
    xml.Element(wcseo::kDatasetSeriesId, series);
    xml.Raw(period);
}

HRESULT WCSBaseServer::WriteCoverageSummary201(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    XmlWriter xml(out, kCoverageEntryIndent);
    XmlScope summary(xml, wcs20::kCoverageSummary);
    WriteLonLatBoundingBox(*this, coverage, xml);
    xml.Element(wcs20::kCoverageId, CoverageIdentifier201(*this, coverage));
    xml.Element(wcs20::kCoverageSubtype, CoverageSubtype201(*this));
    return S_OK;
}
