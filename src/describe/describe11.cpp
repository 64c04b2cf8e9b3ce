// The WCS 1.1.x DescribeCoverage XML front end (the KVP one is the shared list procedure).
#include <vector>

#include "documents/xml_walk.h"
#include "describe/describe.h"
#include "describe/describe_coverage_list.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/problems.h"
#include "server/wcs_base_server.h"

// Collects the text of the Identifier elements, resolves it to coverage numbers and leaves report
// or document to the shared list procedure.
HRESULT DescribeCoverage11Xml(RequestContext& context, IXmlReader* reader) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    Problems& problems = context.Found();
    if (!problems.IsValid()) return E_OUTOFMEMORY;
    std::vector<std::u16string> identifiers;
    ForEachDescendant(reader, [&] {
        if (CurrentElementName(reader) == u"Identifier") identifiers.push_back(CurrentElementText(reader));
    });
    std::vector<LONG> coverages;
    // A missing identifier has to be recorded as a problem, because WriteCoverageDescriptions
    // takes an empty list as a request for every coverage.
    if (identifiers.empty())
        problems.Add(u"MissingParameterValue", u"IDENTIFIER");
    else if (WithinDescribeLimit(server, identifiers.size(), problems, u"IDENTIFIER"))
        for (const std::u16string& identifier : identifiers)
            AppendCoverageId(server, DescribeListVersion::Wcs11, identifier, coverages, problems);
    // The false marks an XML request; it changes only the 2.0.1 root start and has no effect for
    // 1.1.x.
    return WriteCoverageDescriptions(server, DescribeListVersion::Wcs11, coverages, problems, false,
                                     out);
}
