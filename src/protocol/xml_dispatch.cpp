#include "protocol/xml_dispatch.h"

#include <optional>
#include <string>

#include "capabilities/capabilities.h"
#include "describe/describe.h"
#include "eo/describe_eo_coverage_set.h"
#include "getcoverage/getcoverage.h"
#include "host/core/class_ids.h"
#include "host/core/log_sink.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "protocol/answer_size_limit.h"
#include "protocol/parameter_checks.h"
#include "protocol/protocol_report.h"
#include "protocol/response_end.h"
#include "protocol/wcs_version.h"
#include "protocol/white_space.h"
#include "protocol/xml_request_fields.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

bool IsXmlRequest(std::u16string_view request) {
    return request.find(u'<') != std::u16string_view::npos && TrimLeadingWhiteSpace(request).starts_with(u'<');
}

namespace {

// Loads the request into a new reader; null when the document cannot be parsed.
ComPtr<IXmlReader> LoadRequest(std::u16string_view request) {
    ComPtr<IXmlTextStream> stream = CreateHostObject<IXmlTextStream>(CLSID_XmlTextStream);
    ComPtr<IXmlReader> reader = CreateHostObject<IXmlReader>(CLSID_XmlReader);
    if (!stream || !reader) return {};
    zo::BString text(request);
    if (FAILED(stream->put_Text(text.Get())) || FAILED(reader->Load(stream.Get()))) return {};
    return reader;
}

bool Is(std::u16string_view request, std::u16string_view operation) {
    return EqualsIgnoreAsciiCase(request, operation);
}

// The XML front end of the version (exact text) and request; E_NOTIMPL when there is none.
HRESULT RunFrontEnd(RequestContext& context, IXmlReader* reader, std::string& contentType) {
    const std::u16string_view version = context.Version();
    const std::u16string_view request = context.Operation();
    if (version == kVersion201) {
        if (Is(request, u"DescribeCoverage")) return DescribeCoverage201Xml(context, reader);
        if (Is(request, u"GetCapabilities")) return GetCapabilities201Xml(context, reader);
        if (Is(request, u"GetCoverage"))
            return ParseGetCoverage201Xml(context, reader, contentType);
        if (Is(request, u"DescribeEOCoverageSet")) return ReadEOCoverageSetXml(context, reader);
    } else if (IsVersion11(version)) {
        if (Is(request, u"DescribeCoverage")) return DescribeCoverage11Xml(context, reader);
        if (Is(request, u"GetCapabilities")) return GetCapabilities11Xml(context, reader);
        if (Is(request, u"GetCoverage")) return ParseGetCoverage11Xml(context, reader, contentType);
    } else if (version == kVersion100) {
        if (Is(request, u"GetCapabilities")) {
            std::optional<std::u16string> section = ReadLastSection(reader);
            return WriteCapabilities10(context, section ? *section : u"/");
        }
        if (Is(request, u"DescribeCoverage")) return DescribeCoverage10Xml(context, reader);
        if (Is(request, u"GetCoverage")) return ParseGetCoverage10Xml(context, reader, contentType);
    }
    return E_NOTIMPL;
}

}  // namespace

HRESULT DispatchXml(RequestContext& context, std::u16string_view request, BSTR* contentType,
                    SAFEARRAY** response, BSTR* responseProperties) {
    WCSBaseServer& server = context.Server();
    server.m_logger.LogMessage(kLogLevelTrace, "WCSServer.GetData", server.m_logCodeBase + 10, request);
    context.StartTiming();
    if (!context.IsValid()) return E_OUTOFMEMORY;
    ResponseWriter& out = context.Output();
    Problems& problems = context.Found();

    std::u16string requestName = u"Noop";
    std::u16string version;
    std::string contentTypeText;
    ComPtr<IXmlReader> reader = LoadRequest(request);
    if (!reader) {
        problems.Add(u"InvalidFormat", u"Can't parse XML request.");
    } else {
        std::u16string service = ReadAttribute(reader.Get(), u"service").value_or(u"WCS");
        if (EqualsIgnoreAsciiCase(service, u"WCS")) requestName = ElementName(reader.Get());
        version = ReadAttribute(reader.Get(), u"version").value_or(u"");
        server.m_logger.LogRequest(requestName, request);
        std::u16string acceptVersions = ReadAcceptVersions(reader.Get());
        if (IsNumericVersion(version))
            NegotiateVersion(requestName, version, acceptVersions, server.GetConfigText(u"DefaultVersion"));
        CheckMandatoryParameters(service, requestName, version, problems);
    }
    context.SetOperation(requestName);
    context.SetVersion(version);

    LimitAnswerSize(server, requestName, out);
    if (problems.Any()) {
        WriteProtocolReport(server, version, problems, out);
        SetResponseProperties(responseProperties, kNotFoundProperties);
    } else {
        context.AnswerInVersion();
        std::string frontEndType;
        HRESULT result = RunFrontEnd(context, reader.Get(), frontEndType);
        if (result == S_OK) {
            contentTypeText = Is(requestName, u"GetCoverage") ? frontEndType : std::string(kDocumentContentType);
        } else {
            contentTypeText = frontEndType;
            SetResponseProperties(responseProperties, kNotFoundProperties);
        }
    }
    ReplaceOversizedAnswer(server, version, contentTypeText, out, responseProperties);
    EndResponse(context, contentTypeText, contentType, response);
    return S_OK;
}
