// DescribeEOCoverageSet: the request values checked in turn, the selection narrowed by the box
// and the time, and the document or the 2.0.1 exception report.

#include "eo/describe_eo_coverage_set.h"

#include <optional>
#include <string>
#include <vector>

#include "documents/xml_walk.h"
#include "eo/eo_selection.h"
#include "eo/eo_set_document.h"
#include "getcoverage/coverage_request.h"
#include "host/core/wide_compare.h"
#include "protocol/exception_report.h"
#include "protocol/xml_request_fields.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"

namespace {

// The sections a value names; nothing for an unknown value.
std::optional<EoSections> ReadSections(std::u16string_view sections) {
    // The empty value is tested first and gives the default EoSections, which has both sections
    // on; the comparison is with the whole value, ignoring ASCII case.
    if (sections.empty() || EqualsIgnoreAsciiCase(sections, u"All")) return EoSections{};
    if (EqualsIgnoreAsciiCase(sections, u"CoverageDescriptions")) return EoSections{true, false};
    if (EqualsIgnoreAsciiCase(sections, u"DatasetSeriesDescriptions"))
        return EoSections{false, true};
    // An unknown value stays distinct from an omitted one, so the caller can answer it with
    // InvalidParameterValue instead of the default.
    return std::nullopt;
}

std::optional<Containment> ReadContainment(std::u16string_view containment) {
    // An omitted containment means Overlaps, the wider of the two tests.
    if (containment.empty() || EqualsIgnoreAsciiCase(containment, u"overlaps"))
        return Containment::Overlaps;
    if (EqualsIgnoreAsciiCase(containment, u"contains")) return Containment::Contains;
    return std::nullopt;
}

// Writes the report and returns the code that goes with it, so each failing check can end with a
// single return. The document must not have been started by then, because both go to the same
// writer.
HRESULT Report(Problems& problems, ResponseWriter& out) {
    WriteExceptionReport201(problems, out);
    return E_INVALIDARG;
}

// One DimensionTrim of an XML request as the KVP subset item it stands for.
struct XmlTrim {
    std::u16string dimension;
    std::optional<std::u16string> crs;
    std::u16string low;
    std::u16string high;
    // Dimension "Long" with low 10 and high 20 gives "Long(10,20)". A trim without TrimHigh gives
    // "Long(10,)", whose empty second bound ReadBound leaves unset.
    std::u16string Item() const {
        std::u16string item = dimension;
        if (crs) item += u"," + *crs;
        return item + u"(" + low + u"," + high + u")";
    }
};

std::u16string Joined(const std::vector<std::u16string>& parts, std::u16string_view separator) {
    std::u16string text;
    for (const std::u16string& part : parts) {
        // Tests the text so far, not the position, so empty parts at the front bring no separator:
        // "" and "a" give "a".
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

}  // namespace

HRESULT DescribeEOCoverageSet(RequestContext& context, std::u16string_view eoId,
                              std::u16string_view /*count*/, std::u16string_view sections,
                              std::u16string_view subset, std::u16string_view containment) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    Problems& problems = context.Found();
    // Checked before the first Add; on this path neither a document nor a report is written.
    if (!problems.IsValid()) return E_OUTOFMEMORY;

    // The checks run in stages, and a failing stage returns before the next one starts. The report
    // therefore holds the problems of one stage, though that stage may have recorded several.
    EoSelection selection = SelectByIdentifiers(server, eoId, problems);
    // A single unknown identifier ends the request even when the others matched.
    if (problems.Any()) return Report(problems, out);
    const std::optional<EoSections> wanted = ReadSections(sections);
    if (!wanted) {
        problems.Add(u"InvalidParameterValue", u"sections");
        return Report(problems, out);
    }
    // The value is checked even when no box follows, so a bad containment is reported for requests
    // without a subset too.
    const std::optional<Containment> mode = ReadContainment(containment);
    if (!mode) {
        problems.Add(u"InvalidParameterValue", u"containment");
        return Report(problems, out);
    }
    const EoSubsets subsets = ParseEoSubsets(subset, problems);
    if (problems.Any()) return Report(problems, out);
    // The problem check has to come before the test for null: a null time without a problem is the
    // separate case that empties the selection. The document is then still written, with counts of
    // 0, and the result is S_OK.
    if (!subsets.time.empty()) {
        ComPtr<IUnknown> time;
        ParseTimeParameter(server, subsets.time, problems, time.Out());
        if (problems.Any()) return Report(problems, out);
        // A service without time has nothing to show at any time.
        if (!time) selection = {};
    }
    // Narrowing comes before writing because the root element carries the size of the selection.
    // Without a bound there is nothing to compare, and the coverage boxes need not be fetched.
    if (subsets.box.AnySet()) FilterByBox(server, subsets.box, *mode, selection);
    WriteEOCoverageSetDescription(server, selection, *wanted, out);
    return S_OK;
}

// Rewrites the XML request as the texts of a KVP request and hands them to DescribeEOCoverageSet,
// so both forms share the same checks and reports.
HRESULT ReadEOCoverageSetXml(RequestContext& context, IXmlReader* reader) {
    std::vector<std::u16string> identifiers;
    std::u16string sections;
    std::u16string containment;
    std::vector<XmlTrim> trims;
    ForEachDescendant(reader, [&] {
        const std::u16string name = CurrentElementName(reader);
        if (name == u"eoId") {
            // The texts are joined with "," below and split there again, so one element holding
            // "a,b" counts as two identifiers.
            identifiers.push_back(CurrentElementText(reader));
        } else if (name == u"Containment" || name == u"containment") {
            // The EO schema spells the element in lower case; both spellings are read.
            containment = CurrentElementText(reader);
        } else if (EqualsIgnoreAsciiCase(name, u"Section")) {
            sections += CurrentElementText(reader);
        } else if (name == u"DimensionTrim") {
            // Opens a new trim that the Dimension, TrimLow and TrimHigh elements after it fill
            // through trims.back(). The emptiness tests below keep such an element from reaching
            // back() before any trim exists.
            trims.emplace_back();
        } else if (!trims.empty() && name == u"Dimension") {
            trims.back().dimension = CurrentElementText(reader);
            trims.back().crs = ReadAttribute(reader, u"crs");
        } else if (!trims.empty() && name == u"TrimLow") {
            trims.back().low = CurrentElementText(reader);
        } else if (!trims.empty() && name == u"TrimHigh") {
            trims.back().high = CurrentElementText(reader);
        }
    });
    // Covers a request without any eoId element. One that is present but empty passes here and
    // gets the same code from SelectByIdentifiers.
    if (identifiers.empty()) {
        Problems& problems = context.Found();
        if (!problems.IsValid()) return E_OUTOFMEMORY;
        problems.Add(u"MissingParameterValue", u"eoId");
        return Report(problems, context.Output());
    }
    // Two trims become one subset text such as "Long(10,20);Lat(40,50)", the form ParseEoSubsets
    // splits at ";".
    std::vector<std::u16string> items;
    for (const XmlTrim& trim : trims) items.push_back(trim.Item());
    return DescribeEOCoverageSet(context, Joined(identifiers, u","), u"", sections,
                                 Joined(items, u";"), containment);
}
