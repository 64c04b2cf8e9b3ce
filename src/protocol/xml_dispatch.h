#pragma once
// The XML request path: a request whose text begins with "<" (after white space).

#include <string_view>

#include "host/com/com.h"

class WCSBaseServer;

// True when the received text holds "<" and begins with it once leading white space is removed.
bool IsXmlRequest(std::u16string_view request);

// Parses the document, settles and checks service, request and version as the KVP path does,
// and calls the XML front end of the operation; a document that cannot be parsed is answered
// with an "InvalidFormat" report. Has its own response stream, logs and response end; always
// S_OK.
HRESULT DispatchXml(WCSBaseServer& server, std::u16string_view request, BSTR* contentType, SAFEARRAY** response,
                    BSTR* responseProperties);
