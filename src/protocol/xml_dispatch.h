#pragma once
// The XML request path: a request whose text begins with "<" (after white space).

#include <string_view>

#include "host/com/com.h"

class RequestContext;

// True when the received text holds "<" and begins with it once leading white space is removed.
bool IsXmlRequest(std::u16string_view request);

// Parses the document, settles and checks service, request and version as the KVP path does,
// and calls the XML front end of the operation; a document that cannot be parsed is answered
// with an "InvalidFormat" report. Has its own logs and response end; always
// S_OK. The context is the request's own; its timing starts again here.
HRESULT DispatchXml(RequestContext& context, std::u16string_view request, BSTR* contentType,
                    SAFEARRAY** response, BSTR* responseProperties);
