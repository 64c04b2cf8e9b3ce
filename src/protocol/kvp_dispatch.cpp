// The request dispatch of GetData: decoding, catalog, version negotiation, the checks of the
// mandatory parameters and the operation of the settled version.

#include <string>

#include "capabilities/capabilities.h"
#include "describe/describe.h"
#include "eo/describe_eo_coverage_set.h"
#include "getcoverage/getcoverage.h"
#include "host/core/class_ids.h"
#include "host/core/log_sink.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_locale.h"
#include "describe/describe_coverage_list.h"
#include "protocol/answer_size_limit.h"
#include "protocol/exception_report.h"
#include "protocol/kvp_list.h"
#include "protocol/parameter_checks.h"
#include "protocol/protocol_report.h"
#include "protocol/response_end.h"
#include "protocol/url_decode.h"
#include "protocol/wcs_version.h"
#include "protocol/xml_dispatch.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

struct OperationResult {
    HRESULT result;
    std::string contentType;
};

// Content type "text/xml" for a document written with S_OK.
OperationResult Document(HRESULT result) { return {result, result == S_OK ? std::string(kDocumentContentType) : ""}; }

bool Is(std::u16string_view request, std::u16string_view operation) {
    return EqualsIgnoreAsciiCase(request, operation);
}

// Runs the operation of the version (exact text) and request name; noOperation stands when the
// version has no such operation.
OperationResult RunOperation(RequestContext& context, const KvpList& parameters,
                             HRESULT noOperation) {
    const std::u16string_view version = context.Version();
    const std::u16string_view request = context.Operation();
    std::string contentType;
    if (version == kVersion201) {
        if (Is(request, u"DescribeCoverage"))
            return Document(DescribeCoverage201Kvp(context, parameters.Find(u"CoverageID")));
        if (Is(request, u"GetCapabilities"))
            return Document(WriteCapabilities201(context, parameters.Find(u"sections")));
        if (Is(request, u"GetCoverage")) {
            HRESULT hr = ParseGetCoverage201Kvp(context, parameters, contentType);
            return {hr, contentType};
        }
        if (Is(request, u"DescribeEOCoverageSet"))
            return Document(
                DescribeEOCoverageSet(context, parameters.Find(u"eoId"), parameters.Find(u"count"),
                                      parameters.Find(u"sections"), parameters.JoinSubsets(),
                                      parameters.Find(u"containment")));
    } else if (IsVersion11(version)) {
        if (Is(request, u"DescribeCoverage"))
            return Document(DescribeCoverage11Kvp(context, parameters.Find(u"identifiers")));
        if (Is(request, u"GetCapabilities"))
            return Document(WriteCapabilities11(context, parameters.Find(u"sections")));
        if (Is(request, u"GetCoverage")) {
            HRESULT hr = ParseGetCoverage11Kvp(context, parameters, contentType);
            return {hr, contentType};
        }
    } else if (version == kVersion100) {
        if (Is(request, u"GetCapabilities")) {
            const std::u16string& sections = parameters.Find(u"sections");
            return Document(WriteCapabilities10(context, sections.empty() ? u"/" : sections));
        }
        if (Is(request, u"DescribeCoverage"))
            return Document(DescribeCoverage10Kvp(context, parameters.Find(u"coverage")));
        if (Is(request, u"GetCoverage")) {
            HRESULT hr = ParseGetCoverage10Kvp(context, parameters, contentType);
            return {hr, contentType};
        }
    }
    return {noOperation, ""};
}

}  // namespace

HRESULT WCSBaseServer::DispatchRequest(LPCOLESTR request, BSTR* contentType, SAFEARRAY** response,
                                       BSTR* responseProperties) {
    LocaleC numericConventions;
    std::u16string_view received(request);
    std::u16string requestName;
    HRESULT operationResult;
    std::string contentTypeText;
    bool reportWritten = false;
    {
        RequestContext context(*this);
        std::u16string decoded = UrlDecode(received);
        m_logger.LogMessage(kLogLevelTrace, "WCSServer.GetData", m_logCodeBase + 10, decoded);
        KvpList parameters = ParseKvp(decoded);
        context.SetViewId(parameters.Find(u"viewID"));

        HRESULT built = BuildCatalog();
        if (FAILED(built)) return built;
        if (IsXmlRequest(received))
            return DispatchXml(context, received, contentType, response, responseProperties);

        requestName = parameters.Find(u"request");
        LimitAnswerSize(*this, requestName, context.Output());
        std::u16string service = parameters.Find(u"service");
        std::u16string version = parameters.Find(u"version");
        m_logger.LogRequest(requestName, received);
        if (IsNumericVersion(version))
            NegotiateVersion(requestName, version, parameters.Find(u"AcceptVersions"), GetConfigText(u"DefaultVersion"));

        if (!context.IsValid()) return E_OUTOFMEMORY;
        ResponseWriter& out = context.Output();
        Problems& problems = context.Found();
        CheckMandatoryParameters(service, requestName, version, problems);
        context.SetOperation(requestName);
        context.SetVersion(version);

        operationResult = built;
        if (problems.Any()) {
            reportWritten = WriteProtocolReport(*this, version, problems, out);
        } else {
            context.AnswerInVersion();
            if (Is(requestName, u"DescribeEOCoverageSet") && version != kVersion201) {
                // Not an operation of the 1.x protocols: answered as an unknown request.
                problems.Add(u"InvalidParameterValue", u"REQUEST");
                reportWritten = WriteProtocolReport(*this, version, problems, out);
            } else {
                OperationResult operation = RunOperation(context, parameters, built);
                operationResult = operation.result;
                contentTypeText = operation.contentType;
            }
        }

        if (reportWritten || operationResult != S_OK) {
            SetResponseProperties(responseProperties, kNotFoundProperties);
        } else if (version == kVersion100 && Is(requestName, u"GetCoverage") &&
                   EqualsIgnoreAsciiCase(context.Format(), u"netcdf")) {
            SetResponseProperties(responseProperties, kNetCdfProperties);
        }
        ReplaceOversizedAnswer(*this, version, contentTypeText, out, responseProperties);
        EndResponse(context, contentTypeText, contentType, response);
    }
    return S_OK;
}
