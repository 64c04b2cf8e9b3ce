// The WCS 1.0.0 DescribeCoverage front ends: the requested identifiers, and the
// CoverageDescription document around the per-coverage descriptions.
#include <string>
#include <vector>

#include "documents/xml_walk.h"
#include "describe/describe.h"
#include "host/core/delimited_list.h"
#include "describe/describe_coverage_list.h"
#include "protocol/exception_report.h"
#include "protocol/namespace_prologue.h"
#include "server/request_context.h"
#include "server/problems.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace wcs10 = document_names::wcs10;

// Keeps only numbers above 0, so an identifier that does not resolve adds no coverage. Repeats
// stay in the list, unlike in the 2.0.1 procedure.
void Append(WCSBaseServer& server, std::u16string_view identifier, std::vector<LONG>& coverages,
            Problems& problems) {
    LONG number = server.ResolveCoverageId(identifier, problems);
    if (number > 0) coverages.push_back(number);
}

// Every listed coverage in list order, repeats included; every coverage for an empty list.
HRESULT WriteDescription10(WCSBaseServer& server, const std::vector<LONG>& coverages,
                           const Problems& problems, ResponseWriter& out) {
    // This check must come before the declaration is written, or the response would hold the start
    // of a description followed by a report.
    if (WriteExceptionReport10(problems, out)) return E_INVALIDARG;
    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::DescribeCoverage);
    // WriteRootStart writes the start tag, so the scope below is told that it is already there and
    // only adds the end tag.
    WriteRootStart(out, wcs10::kCoverageDescription, prologue, VersionAttribute("1.0.0") + ">\n");
    // The offerings stand at the root's own indentation.
    XmlScope root(xml, XmlScope::StartWritten{}, wcs10::kCoverageDescription, {.step = 0});
    // An empty list stands for the whole catalog, which is why callers must record a problem
    // whenever they stop before resolving the identifiers.
    if (coverages.empty()) {
        for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage)
            server.DescribeCoverage10(coverage, out);
    } else {
        for (LONG coverage : coverages) server.DescribeCoverage10(coverage, out);
    }
    return S_OK;
}

}  // namespace

HRESULT DescribeCoverage10Kvp(RequestContext& context, std::u16string_view coverage) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    Problems& problems = context.Found();
    if (!problems.IsValid()) return E_OUTOFMEMORY;
    std::vector<LONG> coverages;
    const zo::DelimitedList identifiers(coverage, u',');
    // The count is checked before the first lookup. With a limit of 2, "a,b,c" resolves nothing
    // and leaves coverages empty, but the recorded problem makes WriteDescription10 send the
    // report instead of the whole catalog.
    if (WithinDescribeLimit(server, identifiers.Count(), problems, u"COVERAGE"))
        for (const zo::String& identifier : identifiers)
            Append(server, identifier, coverages, problems);
    return WriteDescription10(server, coverages, problems, out);
}

HRESULT DescribeCoverage10Xml(RequestContext& context, IXmlReader* reader) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    Problems& problems = context.Found();
    if (!problems.IsValid()) return E_OUTOFMEMORY;
    std::vector<std::u16string> identifiers;
    // The names are collected first because the limit check needs the full count. A request
    // without a Coverage element is no error here: the list stays empty and every coverage is
    // described.
    ForEachDescendant(reader, [&] {
        if (CurrentElementName(reader) == u"Coverage") identifiers.push_back(CurrentElementText(reader));
    });
    std::vector<LONG> coverages;
    if (WithinDescribeLimit(server, identifiers.size(), problems, u"COVERAGE"))
        for (const std::u16string& identifier : identifiers)
            Append(server, identifier, coverages, problems);
    return WriteDescription10(server, coverages, problems, out);
}
