// The WCS 1.0.0 DescribeCoverage front ends: the requested identifiers, and the
// CoverageDescription document around the per-coverage descriptions.
#include <string>
#include <vector>

#include "capabilities/xml_walk.h"
#include "describe/describe.h"
#include "host/core/delimited_list.h"
#include "protocol/describe_coverage_list.h"
#include "protocol/exception_report.h"
#include "protocol/namespace_prologue.h"
#include "server/error_lists.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace wcs10 = document_names::wcs10;

void Append(WCSBaseServer& server, std::u16string_view identifier, std::vector<LONG>& coverages,
            const ErrorLists& lists) {
    LONG number = server.ResolveCoverageId(identifier, lists.codes.Get(), lists.locators.Get());
    if (number > 0) coverages.push_back(number);
}

// Every listed coverage in list order, repeats included; every coverage for an empty list.
HRESULT WriteDescription10(WCSBaseServer& server, const std::vector<LONG>& coverages,
                           const ErrorLists& lists, ResponseWriter& out) {
    if (WriteExceptionReport10(lists.codes.Get(), lists.locators.Get(), out)) return E_INVALIDARG;
    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::DescribeCoverage);
    WriteRootStart(out, wcs10::kCoverageDescription, prologue, VersionAttribute("1.0.0") + ">\n");
    // The offerings stand at the root's own indentation.
    XmlScope root(xml, XmlScope::StartWritten{}, wcs10::kCoverageDescription, {.step = 0});
    if (coverages.empty()) {
        for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage)
            server.DescribeCoverage10(coverage, out);
    } else {
        for (LONG coverage : coverages) server.DescribeCoverage10(coverage, out);
    }
    return S_OK;
}

}  // namespace

HRESULT DescribeCoverage10Kvp(WCSBaseServer& server, std::u16string_view coverage,
                              ResponseWriter& out) {
    ErrorLists lists = ErrorLists::Create();
    if (!lists.codes || !lists.locators) return E_OUTOFMEMORY;
    std::vector<LONG> coverages;
    const zo::DelimitedList identifiers(coverage, u',');
    if (WithinDescribeLimit(server, identifiers.Count(), lists.codes.Get(), lists.locators.Get(), u"COVERAGE"))
        for (const zo::String& identifier : identifiers) Append(server, identifier, coverages, lists);
    return WriteDescription10(server, coverages, lists, out);
}

HRESULT DescribeCoverage10Xml(WCSBaseServer& server, IXmlReader* reader, ResponseWriter& out) {
    ErrorLists lists = ErrorLists::Create();
    if (!lists.codes || !lists.locators) return E_OUTOFMEMORY;
    std::vector<std::u16string> identifiers;
    ForEachDescendant(reader, [&] {
        if (CurrentElementName(reader) == u"Coverage") identifiers.push_back(CurrentElementText(reader));
    });
    std::vector<LONG> coverages;
    if (WithinDescribeLimit(server, identifiers.size(), lists.codes.Get(), lists.locators.Get(), u"COVERAGE"))
        for (const std::u16string& identifier : identifiers) Append(server, identifier, coverages, lists);
    return WriteDescription10(server, coverages, lists, out);
}
