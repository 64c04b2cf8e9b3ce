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
#include "protocol/answer_size_limit.h"
#include "protocol/describe_coverage_list.h"
#include "protocol/exception_report.h"
#include "protocol/kvp_list.h"
#include "protocol/parameter_checks.h"
#include "protocol/protocol_report.h"
#include "protocol/response_end.h"
#include "protocol/url_decode.h"
#include "protocol/wcs_version.h"
#include "protocol/xml_dispatch.h"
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
OperationResult RunOperation(WCSBaseServer& server, std::u16string_view version, std::u16string_view request,
                             const KvpList& parameters, ResponseWriter& out, HRESULT noOperation) {
    std::string contentType;
    if (version == kVersion201) {
        if (Is(request, u"DescribeCoverage"))
            return Document(DescribeCoverage201Kvp(server, parameters.Find(u"CoverageID"), out));
        if (Is(request, u"GetCapabilities"))
            return Document(WriteCapabilities201(server, parameters.Find(u"sections"), out));
        if (Is(request, u"GetCoverage")) {
            HRESULT hr = ParseGetCoverage201Kvp(server, parameters, out, contentType);
            return {hr, contentType};
        }
        if (Is(request, u"DescribeEOCoverageSet"))
            return Document(DescribeEOCoverageSet(server, parameters.Find(u"eoId"), parameters.Find(u"count"),
                                                  parameters.Find(u"sections"), parameters.JoinSubsets(),
                                                  parameters.Find(u"containment"), out));
    } else if (IsVersion11(version)) {
        if (Is(request, u"DescribeCoverage"))
            return Document(DescribeCoverage11Kvp(server, parameters.Find(u"identifiers"), out));
        if (Is(request, u"GetCapabilities"))
            return Document(WriteCapabilities11(server, parameters.Find(u"sections"), out));
        if (Is(request, u"GetCoverage")) {
            HRESULT hr = ParseGetCoverage11Kvp(server, parameters, out, contentType);
            return {hr, contentType};
        }
    } else if (version == kVersion100) {
        if (Is(request, u"GetCapabilities")) {
            const std::u16string& sections = parameters.Find(u"sections");
            return Document(WriteCapabilities10(server, sections.empty() ? u"/" : sections, out));
        }
        if (Is(request, u"DescribeCoverage"))
            return Document(DescribeCoverage10Kvp(server, parameters.Find(u"coverage"), out));
        if (Is(request, u"GetCoverage")) {
            HRESULT hr = ParseGetCoverage10Kvp(server, parameters, out, contentType);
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
    ResponseWriter out = ResponseWriter::Create();
    {
        RequestTiming timing(*this);
        std::u16string decoded = UrlDecode(received);
        m_logger.LogMessage(kLogLevelTrace, "WCSServer.GetData", m_logCodeBase + 10, decoded);
        KvpList parameters = ParseKvp(decoded);
        m_viewId.Assign(parameters.Find(u"viewID"));

        HRESULT built = BuildCatalog();
        if (FAILED(built)) return built;
        if (IsXmlRequest(received)) return DispatchXml(*this, received, contentType, response, responseProperties);

        requestName = parameters.Find(u"request");
        LimitAnswerSize(*this, requestName, out);
        std::u16string service = parameters.Find(u"service");
        std::u16string version = parameters.Find(u"version");
        m_logger.LogRequest(requestName, received);
        if (IsNumericVersion(version))
            NegotiateVersion(requestName, version, parameters.Find(u"AcceptVersions"), GetConfigText(u"DefaultVersion"));

        ComPtr<IStringList> codes = CreateHostObject<IStringList>(CLSID_StringList);
        ComPtr<IStringList> locators = CreateHostObject<IStringList>(CLSID_StringList);
        if (!codes || !locators || !out.IsValid()) return E_OUTOFMEMORY;
        CheckMandatoryParameters(service, requestName, version, codes.Get(), locators.Get());

        operationResult = built;
        if (HasEntries(locators.Get())) {
            reportWritten = WriteProtocolReport(*this, version, codes.Get(), locators.Get(), out);
        } else {
            m_requestVersion.Assign(version);
            if (Is(requestName, u"DescribeEOCoverageSet") && version != kVersion201) {
                // Not an operation of the 1.x protocols: answered as an unknown request.
                AddProblem(codes.Get(), locators.Get(), u"InvalidParameterValue", u"REQUEST");
                reportWritten = WriteProtocolReport(*this, version, codes.Get(), locators.Get(), out);
            } else {
                OperationResult operation = RunOperation(*this, version, requestName, parameters, out, built);
                operationResult = operation.result;
                contentTypeText = operation.contentType;
            }
        }

        if (reportWritten || operationResult != S_OK) {
            SetResponseProperties(responseProperties, kNotFoundProperties);
        } else if (version == kVersion100 && Is(requestName, u"GetCoverage") &&
                   EqualsIgnoreAsciiCase(m_requestFormat.View(), u"netcdf")) {
            SetResponseProperties(responseProperties, kNetCdfProperties);
        }
        ReplaceOversizedAnswer(*this, version, contentTypeText, out, responseProperties);
        EndResponse(*this, requestName, contentTypeText, out, timing, contentType, response);
    }
    return S_OK;
}
