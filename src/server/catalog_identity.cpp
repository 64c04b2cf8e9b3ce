// Coverage identifiers to catalog numbers and back, and the gml:id values made of them.

#include "server/catalog_identity.h"

#include <algorithm>

#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "protocol/number_text.h"
#include "server/problems.h"
#include "server/wcs_base_server.h"

namespace {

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

std::u16string Numbered(std::u16string_view prefix, LONG coverage) {
    return std::u16string(prefix) + AsciiToUtf16(std::to_string(coverage));
}

bool IsNameStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0xC0;
}

bool IsNameChar(char16_t c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == 0xB7;
}

}  // namespace

bool NumericIdentifiers(const WCSBaseServer& server) {
    return !server.m_inheritLayerNames && server.m_sharedSourceCount < 2 && server.m_numericCoverageIds != 0;
}

std::u16string CoverageName(const WCSBaseServer& server, LONG coverage) {
    if (coverage < 1 || coverage > server.m_coverageNames.Count()) return {};
    return std::u16string(BstrView(server.m_coverageNames[coverage - 1]));
}

CoverageLookup LookUpCoverage10(const WCSBaseServer& server, std::u16string_view identifier) {
    if (identifier.empty()) return {0, u"MissingParameterValue", u"COVERAGE"};
    if (IsServiceName(server, identifier)) return {1, {}, {}};
    const LONG number = NumericIdentifiers(server) ? InRange(server, ReadLeadingInteger(identifier).value_or(0))
                                                   : FindByName(server, identifier);
    if (number == 0) return {0, u"InvalidParameterValue", u"COVERAGE"};
    return {number, {}, {}};
}

CoverageLookup LookUpCoverage201(const WCSBaseServer& server, std::u16string_view identifier) {
    if (identifier.empty()) return {0, u"NoSuchCoverage", u"COVERAGEID"};
    if (IsServiceName(server, identifier)) return {1, {}, {}};
    LONG number = 0;
    if (!NumericIdentifiers(server)) {
        number = FindByName(server, identifier);
    } else if (StartsWithIgnoreAsciiCase(identifier, u"Coverage")) {
        number = InRange(server, ReadLeadingInteger(identifier.substr(8)).value_or(0));
    }
    if (number == 0) return {0, u"NoSuchCoverage", std::u16string(identifier)};
    return {number, {}, {}};
}

LONG ResolveCoverage10(const WCSBaseServer& server, std::u16string_view identifier, Problems& problems) {
    const CoverageLookup found = LookUpCoverage10(server, identifier);
    if (found.coverage == 0) problems.Add(found.code, found.locator);
    return found.coverage;
}

LONG ResolveCoverage201(const WCSBaseServer& server, std::u16string_view identifier, Problems& problems) {
    const CoverageLookup found = LookUpCoverage201(server, identifier);
    if (found.coverage == 0) problems.Add(found.code, found.locator);
    return found.coverage;
}

std::u16string CoverageIdentifier10(const WCSBaseServer& server, LONG coverage) {
    if (NumericIdentifiers(server)) return Numbered(u"", coverage);
    return CoverageName(server, coverage);
}

std::u16string CoverageIdentifier201(const WCSBaseServer& server, LONG coverage) {
    if (NumericIdentifiers(server)) return Numbered(u"Coverage", coverage);
    return CoverageName(server, coverage);
}

std::u16string DatasetSeriesIdentifier(const WCSBaseServer& server, LONG coverage) {
    if (NumericIdentifiers(server)) return Numbered(u"ds_", coverage);
    return u"ds_" + CoverageName(server, coverage);
}

std::u16string AnswerCoverageId(const WCSBaseServer& server, LONG coverage) {
    if (NumericIdentifiers(server) || coverage < 1 || coverage > server.m_coverageNames.Count())
        return Numbered(u"", coverage);
    return CoverageName(server, coverage);
}

std::u16string GmlIdOf(std::u16string_view identifier) {
    std::u16string id;
    if (identifier.empty() || !IsNameStart(identifier.front())) id += u'_';
    for (char16_t c : identifier) id += IsNameChar(c) ? c : u'_';
    return id;
}

std::string GmlIdText(std::u16string_view prefix, std::u16string_view identifier) {
    return Utf16ToUtf8(GmlIdOf(std::u16string(prefix) + std::u16string(identifier)));
}
