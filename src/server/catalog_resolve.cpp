// Coverage identifiers of requests to coverage numbers (catalog_identity.h decides), and the
// source of a coverage number.

#include "protocol/parameter_checks.h"
#include "server/catalog_identity.h"
#include "server/wcs_base_server.h"

namespace {

LONG Recorded(const CoverageLookup& found, IStringList* codes, IStringList* locators) {
    if (found.coverage == 0) AddProblem(codes, locators, found.code, found.locator);
    return found.coverage;
}

}  // namespace

LONG WCSBaseServer::ResolveCoverageId(std::u16string_view identifier, IStringList* codes, IStringList* locators) {
    return Recorded(LookUpCoverage10(*this, identifier), codes, locators);
}

LONG WCSBaseServer::ResolveCoverageId201(std::u16string_view identifier, IStringList* codes, IStringList* locators) {
    return Recorded(LookUpCoverage201(*this, identifier), codes, locators);
}

IUnknown* WCSBaseServer::GetCoverageSource(LONG coverage) {
    if (coverage < 1 || (m_sharedSourceCount >= 2 && coverage > m_coverageCount)) return nullptr;
    LONG index = m_sharedSourceCount < 2 ? coverage - 1 : 0;
    if (index >= m_coverageSources.Count()) return nullptr;
    return m_coverageSources[index];
}
