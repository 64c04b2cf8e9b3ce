// Coverage identifiers of requests to coverage numbers.

#include <algorithm>
#include <string>

#include "host/core/wide_compare.h"
#include "host/core/wide_scan.h"
#include "protocol/parameter_checks.h"
#include "server/wcs_base_server.h"

namespace {

bool UsesNumericIds(const WCSBaseServer& server) {
    return !server.m_inheritLayerNames && server.m_sharedSourceCount < 2 && server.m_numericCoverageIds != 0;
}

// The service's own name stands for the first coverage, when there is one.
bool IsServiceName(const WCSBaseServer& server, std::u16string_view identifier) {
    return !server.m_serviceName.IsEmpty() && server.m_coverageCount > 0 &&
           EqualsIgnoreAsciiCase(identifier, server.m_serviceName.View());
}

LONG FindByName(const WCSBaseServer& server, std::u16string_view identifier) {
    LONG count = std::min(server.m_coverageCount, static_cast<LONG>(server.m_coverageNames.Count()));
    for (LONG i = 0; i < count; ++i)
        if (EqualsIgnoreAsciiCase(identifier, BstrView(server.m_coverageNames[i]))) return i + 1;
    return 0;
}

LONG InRange(const WCSBaseServer& server, LONG number) {
    return number >= 1 && number <= server.m_coverageCount ? number : 0;
}

}  // namespace

LONG WCSBaseServer::ResolveCoverageId(std::u16string_view identifier, Problems& problems) {
    if (identifier.empty()) {
        problems.Add(u"MissingParameterValue", u"COVERAGE");
        return 0;
    }
    if (IsServiceName(*this, identifier)) return 1;
    LONG number = UsesNumericIds(*this) ? InRange(*this, LeadingInteger(identifier)) : FindByName(*this, identifier);
    if (number == 0) problems.Add(u"InvalidParameterValue", u"COVERAGE");
    return number;
}

LONG WCSBaseServer::ResolveCoverageId201(std::u16string_view identifier, Problems& problems) {
    if (identifier.empty()) {
        problems.Add(u"NoSuchCoverage", u"COVERAGEID");
        return 0;
    }
    if (IsServiceName(*this, identifier)) return 1;
    LONG number = 0;
    if (!UsesNumericIds(*this)) {
        number = FindByName(*this, identifier);
    } else if (StartsWithIgnoreAsciiCase(identifier, u"Coverage")) {
        number = InRange(*this, LeadingInteger(identifier.substr(8)));
    }
    if (number == 0) problems.Add(u"NoSuchCoverage", identifier);
    return number;
}

IUnknown* WCSBaseServer::GetCoverageSource(LONG coverage) {
    if (coverage < 1 || (m_sharedSourceCount >= 2 && coverage > m_coverageCount)) return nullptr;
    LONG index = m_sharedSourceCount < 2 ? coverage - 1 : 0;
    if (index >= m_coverageSources.Count()) return nullptr;
    return m_coverageSources[index];
}
