#pragma once
// The DescribeCoverage list procedure of 1.1.x and 2.0.1: identifiers to coverage numbers, and
// the CoverageDescriptions document around the per-coverage descriptions. The KVP dispatcher
// runs it whole; the XML front ends collect their identifiers and write the document through
// WriteCoverageDescriptions.

#include <string_view>
#include <vector>

#include "host/com/com.h"
#include "host/core/interfaces.h"
#include "server/problems.h"

class RequestContext;
class ResponseWriter;
class WCSBaseServer;

enum class DescribeListVersion { Wcs11, Wcs201 };

// Resolves one identifier and appends its number when it is above 0 (2.0.1: only when it is not
// listed yet). Problems are recorded in the lists.
void AppendCoverageId(WCSBaseServer& server, DescribeListVersion version,
                      std::u16string_view identifier, std::vector<LONG>& coverages,
                      Problems& problems);

// False, with an InvalidParameterValue for locator recorded, when a request names more
// identifiers than m_maxDescribeIdentifiers: one small request must not ask for a description
// repeated without end.
bool WithinDescribeLimit(WCSBaseServer& server, std::size_t count, Problems& problems,
                         std::u16string_view locator);

// With problems recorded: writes the version's exception report and returns E_INVALIDARG.
// Otherwise writes the document: declaration, root with the DescribeCoverage prologue, one
// description per listed coverage in list order (every coverage for an empty list), end tag;
// S_OK. kvpRequest: the 2.0.1 root start ends with a line feed for KVP requests, not for XML.
HRESULT WriteCoverageDescriptions(WCSBaseServer& server, DescribeListVersion version,
                                  const std::vector<LONG>& coverages, Problems& problems,
                                  bool kvpRequest, ResponseWriter& out);

// The KVP front ends: the "identifiers" (1.1.x) and "CoverageID" (2.0.1) values, split at ",".
// An empty value is a MissingParameterValue for "IDENTIFIERS" / "COVERAGEID".
HRESULT DescribeCoverage11Kvp(RequestContext& context, std::u16string_view identifiers);
HRESULT DescribeCoverage201Kvp(RequestContext& context, std::u16string_view coverageIds);
