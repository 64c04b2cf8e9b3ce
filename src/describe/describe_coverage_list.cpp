/*
 * Turns the identifiers of a 1.1.x or 2.0.1 DescribeCoverage request into coverage numbers and
 * writes the answer around the per-coverage descriptions. Identifiers are counted against the
 * limit, then resolved one by one, and whatever goes wrong is gathered in one Problems object.
 * Only the final step looks at that object and writes either an exception report or the document.
 * An empty coverage list means the whole catalog there, so earlier steps must record a problem
 * when they give up.
 */
#include "describe/describe_coverage_list.h"

#include <algorithm>

#include "host/core/class_ids.h"
#include "host/core/delimited_list.h"
#include "protocol/exception_report.h"
#include "protocol/namespace_prologue.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"
#include "util/xml_writer.h"

void AppendCoverageId(WCSBaseServer& server, DescribeListVersion version,
                      std::u16string_view identifier, std::vector<LONG>& coverages,
                      Problems& problems) {
    if (version == DescribeListVersion::Wcs201) {
        LONG number = server.ResolveCoverageId201(identifier, problems);
        // The first mention keeps its place. Identifiers resolving to 3, 1, 3 give 3, 1 here,
        // while the 1.1.x branch below keeps all three.
        if (number > 0 && std::find(coverages.begin(), coverages.end(), number) == coverages.end())
            coverages.push_back(number);
    } else {
        LONG number = server.ResolveCoverageId(identifier, problems);
        if (number > 0) coverages.push_back(number);
    }
}

bool WithinDescribeLimit(WCSBaseServer& server, std::size_t count, Problems& problems,
                         std::u16string_view locator) {
    // A count equal to the limit still passes.
    if (count <= static_cast<std::size_t>(server.m_maxDescribeIdentifiers)) return true;
    problems.Add(u"InvalidParameterValue", locator);
    return false;
}

HRESULT WriteCoverageDescriptions(WCSBaseServer& server, DescribeListVersion version,
                                  const std::vector<LONG>& coverages, Problems& problems,
                                  bool kvpRequest, ResponseWriter& out) {
    bool is201 = version == DescribeListVersion::Wcs201;
    // Nothing has been written yet at this point, so the report can be the whole response. One
    // problem is enough to suppress the descriptions of the coverages that did resolve.
    if (problems.Any()) {
        if (is201) {
            WriteExceptionReport201(problems, out);
        } else {
            WriteExceptionReport11(problems, out);
        }
        return E_INVALIDARG;
    }
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::DescribeCoverage);
    const std::string_view rootName = is201 ? "wcs:CoverageDescriptions" : "CoverageDescriptions";
    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    WriteRootStart(out, rootName, prologue, is201 && kvpRequest ? ">\n" : ">");
    // The descriptions place themselves (their hooks start their own writers).
    XmlScope root(xml, XmlScope::StartWritten{}, rootName, {.step = 0});
    // The result of a single description is not passed on: once the root is open, the function
    // goes through the remaining coverages and returns S_OK.
    auto describe = [&](LONG coverage) {
        if (is201) {
            server.DescribeCoverage201(coverage, out);
        } else {
            server.DescribeCoverage11(coverage, out);
        }
    };
    if (coverages.empty()) {
        for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage) describe(coverage);
    } else {
        for (LONG coverage : coverages) describe(coverage);
    }
    return S_OK;
}

namespace {

// Shared by both KVP front ends, which differ only in version and in the locator named in
// problems. The locator serves a missing value as well as too many identifiers.
HRESULT DescribeKvpList(RequestContext& context, DescribeListVersion version,
                        std::u16string_view value, std::u16string_view missingLocator) {
    WCSBaseServer& server = context.Server();
    Problems& problems = context.Found();
    if (!problems.IsValid()) return E_OUTOFMEMORY;
    std::vector<LONG> coverages;
    // An empty value is caught before the split, so it is reported as missing and does not select
    // every coverage.
    if (value.empty()) {
        problems.Add(u"MissingParameterValue", missingLocator);
    } else {
        const zo::DelimitedList identifiers(value, u',', true, true);
        // When the limit is exceeded no identifier is resolved, and the problem recorded by the
        // check leads to the exception report.
        if (WithinDescribeLimit(server, identifiers.Count(), problems, missingLocator))
            for (const zo::String& identifier : identifiers)
                AppendCoverageId(server, version, identifier, coverages, problems);
    }
    return WriteCoverageDescriptions(server, version, coverages, problems, true, context.Output());
}

}  // namespace

// The locator is the plural KVP parameter name; the XML front end reports the singular element
// name.
HRESULT DescribeCoverage11Kvp(RequestContext& context, std::u16string_view identifiers) {
    return DescribeKvpList(context, DescribeListVersion::Wcs11, identifiers, u"IDENTIFIERS");
}

HRESULT DescribeCoverage201Kvp(RequestContext& context, std::u16string_view coverageIds) {
    return DescribeKvpList(context, DescribeListVersion::Wcs201, coverageIds, u"COVERAGEID");
}
