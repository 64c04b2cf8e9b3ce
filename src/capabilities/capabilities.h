#pragma once
// Entry points of the GetCapabilities writers, called by the KVP and XML dispatchers.
//
// Contract: S_OK after the document (or the custom document that replaces it) was written;
// any failure result after an exception report was written, or with nothing written when the
// operation is not available (E_NOTIMPL). The dispatchers give "text/xml" for S_OK and the
// 404 response property for everything else.

#include <string_view>

#include "host/com/com.h"
#include "util/xml_writer.h"

class RequestContext;
class ResponseWriter;
class WCSBaseServer;
struct IXmlReader;

// Where a coverage's entry stands in the capabilities (inside the root and its contents
// section): the entry hooks start their writers there.
inline constexpr int kCoverageEntryIndent = 2 * kXmlStep;

// sections: the KVP "sections" value ("/" for the whole 1.0.0 document).
HRESULT WriteCapabilities10(RequestContext& context, std::u16string_view sections);
HRESULT WriteCapabilities11(RequestContext& context, std::u16string_view sections);
HRESULT WriteCapabilities201(RequestContext& context, std::u16string_view sections);

// XML front ends; the reader is on the root element of the request.
HRESULT GetCapabilities11Xml(RequestContext& context, IXmlReader* reader);
HRESULT GetCapabilities201Xml(RequestContext& context, IXmlReader* reader);

// The stored capabilities documents: 1 when they are off (the caller writes its own document),
// 0 when the request was answered (with the stored document or an exception report).
// versionCode: 100 for 1.0.0, 110/111/112 for 1.1.x, 201 for 2.0.1.
LONG ServeCustomCapabilities(WCSBaseServer& server, ResponseWriter& out, LONG versionCode);
