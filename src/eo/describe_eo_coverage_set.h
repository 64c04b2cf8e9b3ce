#pragma once
// Entry points of DescribeEOCoverageSet (2.0.1), called by the KVP and XML dispatchers.
//
// Contract: S_OK after the document was written; E_INVALIDARG after a 2.0.1 exception report
// was written; any other failure with nothing written when the operation is not available
// (E_NOTIMPL). The dispatchers give "text/xml" for S_OK and the 404 response property for
// everything else.

#include <string_view>

#include "host/com/com.h"

class RequestContext;
struct IXmlReader;

// subset: the KVP "subset" values joined with ";" (KvpList::JoinSubsets). count is accepted
// and not used.
HRESULT DescribeEOCoverageSet(RequestContext& context, std::u16string_view eoId,
                              std::u16string_view count, std::u16string_view sections,
                              std::u16string_view subset, std::u16string_view containment);

// XML front end; the reader is on the root element of the request.
HRESULT ReadEOCoverageSetXml(RequestContext& context, IXmlReader* reader);
