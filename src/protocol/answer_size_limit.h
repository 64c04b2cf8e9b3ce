#pragma once
// The service's limit on the length of an XML answer (MaxXmlAnswerMB): a document that grows
// past it is replaced by the version's exception report.

#include <string>
#include <string_view>

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;

// Sets the limit on the response of a request before its operation runs. GetCoverage answers
// may carry encoded images (bounded by the export limit) and are measured when complete instead.
void LimitAnswerSize(const WCSBaseServer& server, std::u16string_view requestName, ResponseWriter& out);

// When the answer went past the limit, or is an XML answer (contentType "text/xml", a "+xml"
// type or empty for a report) longer than the limit, replaces it with the version's
// NoApplicableCode report, clears contentType and sets the failure's response properties.
// True when it did.
bool ReplaceOversizedAnswer(WCSBaseServer& server, std::u16string_view version, std::string& contentType,
                            ResponseWriter& out, BSTR* responseProperties);
