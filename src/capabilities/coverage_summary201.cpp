#include "capabilities/coverage_summary201.h"

#include "capabilities/coverage_box.h"
#include "capabilities/document_text.h"
#include "eo/temporal_fragment.h"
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
    XmlScope summary(xml, wcseo::kDatasetSeriesSummary, 6);
    WriteLonLatBoundingBox(server, coverage, xml, 8);
    xml.Element(wcseo::kDatasetSeriesId, series, 8);
    xml.Raw(period);
}

HRESULT WCSBaseServer::WriteCoverageSummary201(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    XmlWriter xml(out);
    XmlScope summary(xml, wcs20::kCoverageSummary, 4);
    WriteLonLatBoundingBox(*this, coverage, xml, 6);
    xml.Element(wcs20::kCoverageId, CoverageIdentifier201(*this, coverage), 6);
    xml.Element(wcs20::kCoverageSubtype, CoverageSubtype201(*this), 6);
    return S_OK;
}
