// The two request handlers, GetData's own checks and the request-entry error report.

#include <string>

#include "host/com/com_guard.h"
#include "host/core/zo_string.h"
#include "protocol/white_space.h"
#include "server/request_context.h"
#include "server/request_reference.h"
#include "server/wcs_base_server.h"
#include "util/constant_texts.h"

namespace {

constexpr ULONG kMethodBody = 0;
constexpr ULONG kMethodQuery = 1;

// A view cannot be constructed from a null pointer, so null is turned into an empty text here.
std::u16string_view ViewOf(LPCOLESTR text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

template <class T>
void ClearOut(T** out) {
    if (out != nullptr) *out = nullptr;
}

}  // namespace

// Forwards to HandleRequestEx for callers that have no place for response properties; those go
// into a local string and are dropped on return.
HRESULT WCSBaseServer::HandleRequest(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString,
                                     LPCOLESTR capabilities, LPCOLESTR body, BSTR* contentType,
                                     ULONG* reserved, SAFEARRAY** response) {
    return GuardComCall([&] {
        ClearOut(contentType);
        ClearOut(response);
        if (reserved != nullptr) *reserved = 0;
        zo::BString properties;
        return HandleRequestEx(method, requestUrl, queryString, capabilities, body, contentType,
                               reserved, properties.Out(), response);
    });
}

// Brings both ways of sending a request down to one request text, records how it was sent, and
// passes the text on to GetDataWithProperties. The out values are cleared first, so they are null
// on the early error returns too.
HRESULT WCSBaseServer::HandleRequestEx(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString,
                                       LPCOLESTR, LPCOLESTR body, BSTR* contentType,
                                       ULONG* reserved, BSTR* responseProperties,
                                       SAFEARRAY** response) {
    return GuardComCall([&]() -> HRESULT {
        ClearOut(contentType);
        ClearOut(response);
        ClearOut(responseProperties);
        if (reserved != nullptr) *reserved = 0;

        // The capabilities always name the URL the last request came to.
        SetProperty(config_key::OnlineResource.Get(), requestUrl ? requestUrl : u"");

        // The URL property has been set by now, so even a refused method leaves its URL behind.
        // The value is unsigned, so this one comparison leaves just the two known methods.
        if (method > kMethodQuery) return SetRequestError(u"Invalid http method.");

        std::u16string_view url = ViewOf(requestUrl);
        std::u16string_view query = ViewOf(queryString);
        std::u16string requestText;
        if (method == kMethodBody) {
            // Trimming first lets the test for '<' below look at the first character that counts,
            // even when the body starts with line breaks.
            std::u16string_view trimmedBody = TrimLeadingWhiteSpace(ViewOf(body));
            if (!query.empty()) {
                // An XML body cannot be combined with query parameters.
                if (!trimmedBody.empty() && trimmedBody.front() == u'<')
                    return SetRequestError(u"Invalid request string/data.");
                // Parameters from both places are joined into one query: "service=WCS" with the
                // body "request=GetCapabilities" becomes "service=WCS&request=GetCapabilities". An
                // empty body leaves a trailing '&'.
                requestText.assign(query);
                requestText += u'&';
                requestText += trimmedBody;
            } else {
                requestText.assign(trimmedBody);
            }
            // The reference has to be in place before the dispatch, because it is read while the
            // request is being answered. It holds the joined text, not just the body.
            RecordRequestReference(*this, BuildBodyReference(url, requestText));
        } else {
            requestText.assign(query);
            RecordRequestReference(*this, BuildQueryReference(url, query));
        }
        // An empty text is not caught above; GetDataWithProperties answers it with E_INVALIDARG,
        // without error information.
        return GetDataWithProperties(requestText.c_str(), contentType, response,
                                     responseProperties);
    });
}

HRESULT WCSBaseServer::GetData(LPCOLESTR request, BSTR* contentType, SAFEARRAY** response) {
    return GuardComCall([&] {
        zo::BString properties;
        return GetDataWithProperties(request, contentType, response, properties.Out());
    });
}

HRESULT WCSBaseServer::GetDataWithProperties(LPCOLESTR request, BSTR* contentType,
                                             SAFEARRAY** response, BSTR* responseProperties) {
    return GuardComCall([&]() -> HRESULT {
        // The content type and the response are required, while the properties may be null.
        // HandleRequestEx lets null addresses through, so they are refused here.
        if (contentType == nullptr || response == nullptr) return E_POINTER;
        // This return comes before the clearing, so a direct caller's out values are untouched
        // when the request is null or empty.
        if (request == nullptr || *request == 0) return E_INVALIDARG;
        *contentType = nullptr;
        *response = nullptr;
        ClearOut(responseProperties);
        return DispatchRequest(request, contentType, response, responseProperties);
    });
}

// Returns E_INVALIDARG on every path, so callers can return its result directly. If the error
// object cannot be created, only the description is lost.
HRESULT WCSBaseServer::SetRequestError(const OLECHAR* message) {
    ComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(created.Out())) || !created) return E_INVALIDARG;
    created->SetGUID(IWebRequestHandler::Iid);
    created->SetSource(ErrorSourceProgId());
    created->SetHelpFile(ErrorHelpFile());
    created->SetHelpContext(0);
    created->SetDescription(message);
    ComPtr<IErrorInfo> info = created.As<IErrorInfo>();
    // COM keeps the error object per thread and takes its own reference, so the local pointers may
    // go.
    if (info) SetErrorInfo(0, info.Get());
    return E_INVALIDARG;
}
