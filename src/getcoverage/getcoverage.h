#pragma once
// Entry points of the GetCoverage parsers, called by the KVP and XML dispatchers. Each parses
// the request, runs the execute operation of its version and answers the coverage.
//
// Contract: contentType is cleared first. S_OK after the coverage was written, with the
// content type of the answer set; E_INVALIDARG after an exception report was written; any
// other failure after a report, or with nothing written when the operation is not available
// (E_NOTIMPL). The dispatchers keep the content type the parser set ("application/vnd.ogc.se_xml"
// when it set none) and give the 404 response property for every result but S_OK.

#include <string>

#include "host/com/com.h"

class KvpList;
class ResponseWriter;
class WCSBaseServer;
struct IXmlReader;

HRESULT ParseGetCoverage10Kvp(WCSBaseServer& server, const KvpList& parameters, ResponseWriter& out,
                              std::string& contentType);
HRESULT ParseGetCoverage11Kvp(WCSBaseServer& server, const KvpList& parameters, ResponseWriter& out,
                              std::string& contentType);
HRESULT ParseGetCoverage201Kvp(WCSBaseServer& server, const KvpList& parameters, ResponseWriter& out,
                               std::string& contentType);

// XML front ends; the reader is on the root element of the request.
HRESULT ParseGetCoverage10Xml(WCSBaseServer& server, IXmlReader* reader, ResponseWriter& out,
                              std::string& contentType);
HRESULT ParseGetCoverage11Xml(WCSBaseServer& server, IXmlReader* reader, ResponseWriter& out,
                              std::string& contentType);
HRESULT ParseGetCoverage201Xml(WCSBaseServer& server, IXmlReader* reader, ResponseWriter& out,
                               std::string& contentType);
