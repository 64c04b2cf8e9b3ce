#pragma once
// Entry points of the GetCoverage parsers, called by the KVP and XML dispatchers with the
// request's context; the answer goes to the context's response writer. Each parses the request,
// keeps its export format in the context, runs the execute operation of its version and
// answers the coverage.
//
// Contract: contentType is cleared first. S_OK after the coverage was written, with the
// content type of the answer set; E_INVALIDARG after an exception report was written; any
// other failure after a report, or with nothing written when the operation is not available
// (E_NOTIMPL). The dispatchers keep the content type the parser set ("application/vnd.ogc.se_xml"
// when it set none) and give the 404 response property for every result but S_OK.

#include <string>

#include "host/com/com.h"

class KvpList;
class RequestContext;
struct IXmlReader;

HRESULT ParseGetCoverage10Kvp(RequestContext& context, const KvpList& parameters,
                              std::string& contentType);
HRESULT ParseGetCoverage11Kvp(RequestContext& context, const KvpList& parameters,
                              std::string& contentType);
HRESULT ParseGetCoverage201Kvp(RequestContext& context, const KvpList& parameters,
                               std::string& contentType);

// XML front ends; the reader is on the root element of the request.
HRESULT ParseGetCoverage10Xml(RequestContext& context, IXmlReader* reader,
                              std::string& contentType);
HRESULT ParseGetCoverage11Xml(RequestContext& context, IXmlReader* reader,
                              std::string& contentType);
HRESULT ParseGetCoverage201Xml(RequestContext& context, IXmlReader* reader,
                               std::string& contentType);
