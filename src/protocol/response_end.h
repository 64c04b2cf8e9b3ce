#pragma once
// The end every dispatched request shares: content type, response bytes and response log.

#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/core/interfaces.h"

class ResponseWriter;
class WCSBaseServer;

inline constexpr std::string_view kDocumentContentType = "text/xml";
inline constexpr std::string_view kReportContentType = "application/vnd.ogc.se_xml";
inline constexpr std::u16string_view kNotFoundProperties = u"{\"httpResponseCode\":404}";
inline constexpr std::u16string_view kNetCdfProperties =
    u"{\"Content-Disposition\": \"inline; filename=wcsserver.nc\"}";

// A request's timing cookie on the service's timer, ended when the request is.
class RequestTiming {
public:
    explicit RequestTiming(WCSBaseServer& server);
    ~RequestTiming();
    RequestTiming(const RequestTiming&) = delete;
    RequestTiming& operator=(const RequestTiming&) = delete;
    double ElapsedMs() const;

private:
    ComPtr<ITimer> m_timer;
    LONG m_cookie = 0;
    bool m_started = false;
};

// Sets the content type ("application/vnd.ogc.se_xml" when none was set), copies the written
// bytes into *response (null when nothing was written) and logs the response entry.
void EndResponse(WCSBaseServer& server, std::u16string_view requestName, std::string_view contentTypeText,
                 ResponseWriter& out, const RequestTiming& timing, BSTR* contentType, SAFEARRAY** response);

// Replaces *properties with a copy of text (nothing for a null argument).
void SetResponseProperties(BSTR* properties, std::u16string_view text);
