// The WCS 1.1.x DescribeCoverage XML front end (the KVP one is the shared list procedure).
#include <vector>

#include "capabilities/xml_walk.h"
#include "describe/describe.h"
#include "protocol/describe_coverage_list.h"
#include "protocol/parameter_checks.h"
#include "server/error_lists.h"
#include "server/wcs_base_server.h"

HRESULT DescribeCoverage11Xml(WCSBaseServer& server, IXmlReader* reader, ResponseWriter& out) {
    ErrorLists lists = ErrorLists::Create();
    if (!lists.codes || !lists.locators) return E_OUTOFMEMORY;
    std::vector<LONG> coverages;
    bool named = false;
    ForEachDescendant(reader, [&] {
        if (CurrentElementName(reader) != u"Identifier") return;
        named = true;
        AppendCoverageId(server, DescribeListVersion::Wcs11, CurrentElementText(reader), coverages,
                         lists.codes.Get(), lists.locators.Get());
    });
    if (!named)
        AddProblem(lists.codes.Get(), lists.locators.Get(), u"MissingParameterValue",
                   u"IDENTIFIER");
    return WriteCoverageDescriptions(server, DescribeListVersion::Wcs11, coverages,
                                     lists.codes.Get(), lists.locators.Get(), false, out);
}
