#pragma once
// The end every dispatched request shares: content type, response bytes and response log.

#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/core/interfaces.h"

class RequestContext;

inline constexpr std::string_view kDocumentContentType = "text/xml";
inline constexpr std::string_view kReportContentType = "application/vnd.ogc.se_xml";
inline constexpr std::u16string_view kNotFoundProperties = u"{\"httpResponseCode\":404}";
inline constexpr std::u16string_view kNetCdfProperties =
    u"{\"Content-Disposition\": \"inline; filename=wcsserver.nc\"}";

// Sets the content type ("application/vnd.ogc.se_xml" when none was set), copies the written
// bytes into *response (null when nothing was written) and logs the response entry.
// The log entry names the request's operation and its elapsed time.
void EndResponse(RequestContext& context, std::string_view contentTypeText, BSTR* contentType,
                 SAFEARRAY** response);

// Replaces *properties with a copy of text (nothing for a null argument).
void SetResponseProperties(BSTR* properties, std::u16string_view text);
