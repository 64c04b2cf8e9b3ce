#include "protocol/response_end.h"

#include "host/com/utf.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"

void SetResponseProperties(BSTR* properties, std::u16string_view text) {
    if (properties == nullptr) return;
    SysFreeString(*properties);
    *properties = SysAllocStringView(text);
}

void EndResponse(RequestContext& context, std::string_view contentTypeText, BSTR* contentType,
                 SAFEARRAY** response) {
    ResponseWriter& out = context.Output();
    if (contentTypeText.empty()) contentTypeText = kReportContentType;
    SysFreeString(*contentType);
    *contentType = SysAllocStringView(AsciiToUtf16(contentTypeText));
    *response = nullptr;
    if (out.Size() > 0) out.DetachToByteArray(response);
    context.Server().m_logger.LogResponse(context.Operation(), *response,
                                          context.Timing().ElapsedMs());
}
