// Coverage identifiers of requests to coverage numbers (catalog_identity.h decides), and the
// source of a coverage number.

#include "server/catalog_identity.h"
#include "server/wcs_base_server.h"

LONG WCSBaseServer::ResolveCoverageId(std::u16string_view identifier, Problems& problems) {
    return ResolveCoverage10(*this, identifier, problems);
}

LONG WCSBaseServer::ResolveCoverageId201(std::u16string_view identifier, Problems& problems) {
    return ResolveCoverage201(*this, identifier, problems);
}

IUnknown* WCSBaseServer::GetCoverageSource(LONG coverage) {
    if (coverage < 1 || (m_sharedSourceCount >= 2 && coverage > m_coverageCount)) return nullptr;
    LONG index = m_sharedSourceCount < 2 ? coverage - 1 : 0;
    if (index >= m_coverageSources.Count()) return nullptr;
    return m_coverageSources[index];
}
