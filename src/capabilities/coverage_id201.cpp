#include "capabilities/coverage_id201.h"

#include "capabilities/document_text.h"
#include "host/com/utf.h"
#include "server/wcs_base_server.h"

namespace {

std::u16string NumberOrName(const WCSBaseServer& server, LONG coverage, std::string_view prefix) {
    std::u16string identifier = AsciiToUtf16(prefix);
    if (NumericIdentifiers(server)) return identifier + AsciiToUtf16(std::to_string(coverage));
    return identifier + CoverageName(server, coverage);
}

}  // namespace

std::u16string CoverageIdentifier201(const WCSBaseServer& server, LONG coverage) {
    if (NumericIdentifiers(server)) return NumberOrName(server, coverage, "Coverage");
    return CoverageName(server, coverage);
}

std::u16string DatasetSeriesIdentifier(const WCSBaseServer& server, LONG coverage) {
    return NumberOrName(server, coverage, "ds_");
}

std::string_view CoverageSubtype201(const WCSBaseServer& server) {
    return server.m_supportEOProfile ? "RectifiedDataset" : "RectifiedGridCoverage";
}
