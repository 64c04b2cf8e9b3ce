#pragma once
// Entry points of the DescribeCoverage front ends that the dispatchers call. (The KVP lists of
// 1.1.x and 2.0.1 are answered by the shared list procedure, protocol/describe_coverage_list.h,
// which the XML front ends of those versions reuse.)
//
// Contract: S_OK after the document was written; E_INVALIDARG after an exception report was
// written; any other failure with nothing written when the operation is not available
// (E_NOTIMPL). The dispatchers give "text/xml" for S_OK and the 404 response property for
// everything else.

#include <string_view>

#include "host/com/com.h"

class RequestContext;
struct IXmlReader;

// coverage: the KVP "coverage" value.
HRESULT DescribeCoverage10Kvp(RequestContext& context, std::u16string_view coverage);

// XML front ends; the reader is on the root element of the request.
HRESULT DescribeCoverage10Xml(RequestContext& context, IXmlReader* reader);
HRESULT DescribeCoverage11Xml(RequestContext& context, IXmlReader* reader);
HRESULT DescribeCoverage201Xml(RequestContext& context, IXmlReader* reader);
