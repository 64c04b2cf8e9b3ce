#include "capabilities/coverage_summary201.h"

#include "capabilities/coverage_box.h"
#include "capabilities/coverage_id201.h"
#include "eo/temporal_fragment.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

void WriteLonLatBoundingBox(WCSBaseServer& server, LONG coverage, XmlWriter& xml, int indent) {
    const CoverageBox box = LonLatBox(server, coverage);
    XmlScope boundingBox(xml, "ows:WGS84BoundingBox", indent);
    xml.Element("ows:LowerCorner", FormatG18(box.xmin) + " " + FormatG18(box.ymin), indent + 2);
    xml.Element("ows:UpperCorner", FormatG18(box.xmax) + " " + FormatG18(box.ymax), indent + 2);
}

void WriteDatasetSeriesSummary(WCSBaseServer& server, LONG coverage, XmlWriter& xml) {
    const std::u16string series = DatasetSeriesIdentifier(server, coverage);
    const std::string period = TemporalFragment(server, TemporalKind::Period, series);
    if (period.empty()) return;
    XmlScope summary(xml, "wcseo:DatasetSeriesSummary", 6);
    WriteLonLatBoundingBox(server, coverage, xml, 8);
    xml.Element("wcseo:DatasetSeriesId", series, 8);
    xml.Raw(period);
}

HRESULT WCSBaseServer::WriteCoverageSummary201(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return S_OK;
    XmlWriter xml(out);
    XmlScope summary(xml, "wcs:CoverageSummary", 4);
    WriteLonLatBoundingBox(*this, coverage, xml, 6);
    xml.Element("wcs:CoverageId", CoverageIdentifier201(*this, coverage), 6);
    xml.Element("wcs:CoverageSubtype",
                m_supportEOProfile ? "RectifiedDataset" : "RectifiedGridCoverage", 6);
    return S_OK;
}
