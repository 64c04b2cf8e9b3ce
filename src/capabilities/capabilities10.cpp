// The WCS 1.0.0 GetCapabilities document.
#include <string>

#include "capabilities/capabilities.h"
#include "documents/document_text.h"
#include "documents/offering_brief10.h"
#include "capabilities/service_provider.h"
#include "capabilities/stored_capabilities.h"
#include "host/core/wide_compare.h"
#include "protocol/namespace_prologue.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace names = document_names;
using namespace document_names::wcs10;

constexpr std::u16string_view kServicePath = u"/WCS_Capabilities/Service";
constexpr std::u16string_view kCapabilityPath = u"/WCS_Capabilities/Capability";
constexpr std::u16string_view kContentMetadataPath = u"/WCS_Capabilities/ContentMetadata";

bool Selected(std::u16string_view sections, std::u16string_view path) {
    return sections == u"/" || sections.find(path) != std::u16string_view::npos;
}

constexpr ContactNames kContactNames10{.phone = kPhone,
                                       .voice = kVoice,
                                       .facsimile = kFacsimile,
                                       .address = kAddress,
                                       .deliveryPoint = kDeliveryPoint,
                                       .city = kCity,
                                       .administrativeArea = kAdministrativeArea,
                                       .postalCode = kPostalCode,
                                       .country = kCountry,
                                       .electronicMailAddress = kElectronicMailAddress};

void WriteService(WCSBaseServer& server, XmlWriter& xml) {
    XmlScope service(xml, kService);
    // The metadata link comes first: the description elements follow it in the schema.
    WriteMetadataLink10(server, xml);
    std::string description = EscapedText(server.m_serviceDescription.View());
    if (!description.empty()) xml.ElementMarkup(kDescription, description);
    xml.ElementMarkup(kName, EscapedConfig(server, u"Name"));
    xml.ElementMarkup(kLabel, EscapedConfig(server, u"Title"));
    std::string keywords = EscapedConfig(server, u"Keywords");
    if (!keywords.empty()) {
        XmlScope list(xml, kKeywords);
        xml.ElementMarkup(kKeyword, keywords);
    }
    {
        XmlScope party(xml, kResponsibleParty);
        WriteConfiguredElement(server, xml, kIndividualName, u"ResponsiblePerson");
        xml.ElementMarkup(kOrganisationName, EscapedConfig(server, u"ProviderName"));
        WriteConfiguredElement(server, xml, kPositionName, u"ResponsiblePosition");
        XmlScope contact(xml, kContactInfo);
        WritePhoneAndAddress(server, xml, kContactNames10);
        std::u16string online = server.GetConfigText(u"OnlineResource");
        if (!online.empty())
            xml.EmptyElement(kContactOnlineResource, {{names::xlink::kHref, online}});
    }
    xml.ElementMarkup(kFees, EscapedConfig(server, u"Fees"));
    xml.ElementMarkup(kAccessConstraints, EscapedConfig(server, u"AccessConstraints"));
}

// The URL clients append the request's parameters to: "?" is added to a URL without a query,
// and "&" to one whose query does not end with a separator yet (so that the configured
// parameters stay intact).
std::u16string RequestUrlPrefix(std::u16string url) {
    if (url.find(u'?') == std::u16string::npos) {
        url.push_back(u'?');
    } else if (url.back() != u'?' && url.back() != u'&') {
        url.push_back(u'&');
    }
    return url;
}

std::string Open(std::string_view name) {
    return std::string("<").append(name).append(">");
}
std::string Close(std::string_view name) {
    return std::string("</").append(name).append(">");
}

// One request type of the Capability section: its Get and Post links, each line ending in CR LF
// (as the operation lines always have). The link keeps its blank before the equals sign of
// xlink:type.
void WriteOperation(XmlWriter& xml, std::string_view operation, const std::string& url) {
    const std::string link = std::string("<")
                                 .append(kOnlineResource)
                                 .append(" ")
                                 .append(names::xlink::kType)
                                 .append(" =\"simple\" ")
                                 .append(names::xlink::kHref)
                                 .append("=\"")
                                 .append(url)
                                 .append("\"/>");
    xml.MarkupLineCrLf(Open(operation));
    {
        XmlShift content(xml, kXmlStep);
        for (std::string_view method : {kGet, kPost})
            xml.MarkupLineCrLf(Open(kDcpType) + Open(kHttp) + Open(method) + link + Close(method) +
                               Close(kHttp) + Close(kDcpType));
    }
    xml.MarkupLineCrLf(Close(operation));
}

void WriteCapability(WCSBaseServer& server, XmlWriter& xml) {
    const std::u16string url = RequestUrlPrefix(server.GetConfigText(u"OnlineResource"));
    const std::string escapedUrl = EscapedText(url);
    XmlScope capability(xml, kCapability);
    {
        XmlScope request(xml, kRequest);
        for (std::string_view operation :
             {names::operation::kGetCapabilities, names::operation::kDescribeCoverage,
              names::operation::kGetCoverage})
            WriteOperation(xml, operation, escapedUrl);
    }
    XmlScope exception(xml, kException);
    xml.Element(kFormat, kExceptionFormat10);
}

}  // namespace

HRESULT WriteCapabilities10(RequestContext& context, std::u16string_view sections) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    StoredCapabilities stored = AnswerWithStoredCapabilities(server, out, 100);
    if (stored != StoredCapabilities::Off) return StoredCapabilitiesResult(stored);

    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::Capabilities);
    WriteRootStart(out, kCapabilities, prologue, VersionAttribute("1.0.0") + ">\n");
    XmlScope root(xml, XmlScope::StartWritten{}, kCapabilities);
    if (Selected(sections, kServicePath)) WriteService(server, xml);
    if (Selected(sections, kCapabilityPath)) WriteCapability(server, xml);
    if (Selected(sections, kContentMetadataPath)) {
        XmlScope content(xml, kContentMetadata);
        for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage)
            server.WriteCoverageOfferingBrief(coverage, out);
    }
    return S_OK;
}
