#include "protocol/answer_size_limit.h"

#include "host/core/wide_compare.h"
#include "protocol/protocol_report.h"
#include "protocol/response_end.h"
#include "server/problems.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"

namespace {

bool IsXmlType(std::string_view type) {
    return type.empty() || type == kDocumentContentType || type == kReportContentType || type.ends_with("+xml");
}

}  // namespace

void LimitAnswerSize(const WCSBaseServer& server, std::u16string_view requestName, ResponseWriter& out) {
    if (!EqualsIgnoreAsciiCase(requestName, u"GetCoverage")) out.LimitSize(server.m_maxXmlAnswerBytes);
}

bool ReplaceOversizedAnswer(WCSBaseServer& server, std::u16string_view version, std::string& contentType,
                            ResponseWriter& out, BSTR* responseProperties) {
    const bool over = out.OverLimit() || (IsXmlType(contentType) && out.Size() > server.m_maxXmlAnswerBytes);
    if (!over) return false;
    out.LimitSize(0);
    out.Truncate(0);
    Problems problems;
    problems.Add(u"NoApplicableCode", u"The answer is longer than the service's MaxXmlAnswerMB");
    WriteProtocolReport(server, version, problems, out);
    contentType.clear();
    SetResponseProperties(responseProperties, kNotFoundProperties);
    return true;
}
