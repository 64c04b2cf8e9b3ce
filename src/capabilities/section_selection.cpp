/*
 * Decides what a capabilities request asks for from its comma-separated list of section names. For
 * a request sent as XML the list is first joined from the element texts, so the check and the
 * choice work on the same form of text as for any other request. The check writes the exception
 * report itself, which means that after a true result the response is already filled. The choice
 * does not repeat the check and keeps no state.
 */
#include "capabilities/section_selection.h"

#include "documents/xml_walk.h"
#include "host/core/delimited_list.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "protocol/exception_report.h"
#include "protocol/parameter_checks.h"
#include "server/problems.h"
#include "server/wcs_base_server.h"

namespace {

constexpr std::u16string_view kCommonSections[] = {u"ServiceIdentification", u"ServiceProvider",
                                                   u"OperationsMetadata", u"Contents", u"All"};
constexpr std::u16string_view kSections201[] = {u"ServiceMetadata", u"CoverageSummary"};

bool IsKnownSection(const WCSBaseServer& server, std::u16string_view name, SectionsKind kind) {
    for (std::u16string_view known : kCommonSections)
        if (EqualsIgnoreAsciiCase(name, known)) return true;
    if (kind != SectionsKind::Wcs201) return false;
    for (std::u16string_view known : kSections201)
        if (EqualsIgnoreAsciiCase(name, known)) return true;
    // This name depends on the server's settings as well as on the version: with
    // m_supportEOProfile off it is reported as unknown even for 2.0.1.
    return server.m_supportEOProfile && EqualsIgnoreAsciiCase(name, u"DatasetSeriesSummary");
}

}  // namespace

bool ValidateSections(WCSBaseServer& server, std::u16string_view sections, SectionsKind kind,
                      ResponseWriter& out) {
    for (const zo::String& name : zo::DelimitedList(sections, u',', false, true)) {
        if (IsKnownSection(server, name, kind)) continue;
        Problems problems;
        problems.Add(u"InvalidParameterValue", u"SECTIONS");
        if (kind == SectionsKind::Wcs201) {
            WriteExceptionReport201(problems, out);
        } else {
            WriteExceptionReport11(problems, out);
        }
        // Stopping here keeps the response to one report: "Contents,Foo,Bar" ends at Foo and Bar
        // is not looked at.
        return true;
    }
    return false;
}

bool SectionSelected11(std::u16string_view sections, std::u16string_view name) {
    return sections.empty() || EqualsIgnoreAsciiCase(sections, u"All") ||
           sections.find(name) != std::u16string_view::npos;
}

std::u16string CollectXmlSections(IXmlReader* reader) {
    std::u16string joined;
    bool inSections = false;
    bool first = true;
    ForEachDescendant(reader, [&] {
        std::u16string name = CurrentElementName(reader);
        if (!inSections) {
            inSections = name == u"Sections";
            return;
        }
        if (!EqualsIgnoreAsciiCase(name, u"Section")) return;
        // The flag, not an empty joined text, decides about the comma, so an empty first element
        // followed by "Contents" gives ",Contents".
        if (!first) joined.push_back(u',');
        joined += CurrentElementText(reader);
        first = false;
    });
    return joined;
}
