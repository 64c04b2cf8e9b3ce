// The WCS 1.0.0 GetCapabilities document.
#include <string>

#include "capabilities/capabilities.h"
#include "capabilities/document_names.h"
#include "capabilities/document_text.h"
#include "capabilities/stored_capabilities.h"
#include "host/core/wide_compare.h"
#include "protocol/namespace_prologue.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/xml_writer.h"

namespace {

constexpr std::u16string_view kServicePath = u"/WCS_Capabilities/Service";
constexpr std::u16string_view kCapabilityPath = u"/WCS_Capabilities/Capability";
constexpr std::u16string_view kContentMetadataPath = u"/WCS_Capabilities/ContentMetadata";

bool Selected(std::u16string_view sections, std::u16string_view path) {
    return sections == u"/" || sections.find(path) != std::u16string_view::npos;
}

void OptionalElement(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                     std::u16string_view key, int indent) {
    std::string value = EscapedConfig(server, key);
    if (!value.empty()) xml.ElementMarkup(name, value, indent);
}

void WriteService(WCSBaseServer& server, XmlWriter& xml) {
    XmlScope service(xml, "Service", 2);
    // The metadata link comes first: the description elements follow it in the schema.
    std::u16string website = server.GetConfigText(u"ProviderWebsite");
    if (!website.empty())
        xml.EmptyElement("metadataLink", 4, {{"about", website}, {"metadataType", "other"}});
    std::string description = EscapedText(server.m_serviceDescription.View());
    if (!description.empty()) xml.ElementMarkup("description", description, 4);
    xml.ElementMarkup("name", EscapedConfig(server, u"Name"), 4);
    xml.ElementMarkup("label", EscapedConfig(server, u"Title"), 4);
    std::string keywords = EscapedConfig(server, u"Keywords");
    if (!keywords.empty()) {
        XmlScope list(xml, "keywords", 4);
        xml.ElementMarkup("keyword", keywords, 6);
    }
    {
        XmlScope party(xml, "responsibleParty", 4);
        OptionalElement(server, xml, "individualName", u"ResponsiblePerson", 6);
        xml.ElementMarkup("organisationName", EscapedConfig(server, u"ProviderName"), 6);
        OptionalElement(server, xml, "positionName", u"ResponsiblePosition", 6);
        XmlScope contact(xml, "contactInfo", 6);
        {
            XmlScope phone(xml, "phone", 8);
            OptionalElement(server, xml, "voice", u"Phone", 10);
            OptionalElement(server, xml, "facsimile", u"Fax", 10);
        }
        {
            XmlScope address(xml, "address", 8);
            OptionalElement(server, xml, "deliveryPoint", u"Address", 10);
            OptionalElement(server, xml, "city", u"City", 10);
            OptionalElement(server, xml, "administrativeArea", u"Province", 10);
            OptionalElement(server, xml, "postalCode", u"Zipcode", 10);
            OptionalElement(server, xml, "country", u"Country", 10);
            OptionalElement(server, xml, "electronicMailAddress", u"Email", 10);
        }
        std::u16string online = server.GetConfigText(u"OnlineResource");
        if (!online.empty()) xml.EmptyElement("onlineResource", 8, {{"xlink:href", online}});
    }
    xml.ElementMarkup("fees", EscapedConfig(server, u"Fees"), 4);
    xml.ElementMarkup("accessConstraints", EscapedConfig(server, u"AccessConstraints"), 4);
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

// One request type of the Capability section: its Get and Post links, each line ending in CR LF
// (as the operation lines always have).
void WriteOperation(XmlWriter& xml, std::string_view operation, const std::string& url) {
    auto line = [&](std::string_view text) {
        xml.Raw(text);
        xml.CrLf();
    };
    line("      <" + std::string(operation) + ">");
    for (std::string_view method : {"Get", "Post"}) {
        const std::string tag(method);
        line("        <DCPType><HTTP><" + tag +
             "><OnlineResource xlink:type =\"simple\" xlink:href=\"" + url + "\"/></" + tag +
             "></HTTP></DCPType>");
    }
    line("      </" + std::string(operation) + ">");
}

void WriteCapability(WCSBaseServer& server, XmlWriter& xml) {
    const std::u16string url = RequestUrlPrefix(server.GetConfigText(u"OnlineResource"));
    const std::string escapedUrl = EscapedText(url);
    XmlScope capability(xml, "Capability", 2);
    {
        XmlScope request(xml, "Request", 4);
        for (std::string_view operation : {"GetCapabilities", "DescribeCoverage", "GetCoverage"})
            WriteOperation(xml, operation, escapedUrl);
    }
    XmlScope exception(xml, "Exception", 4);
    xml.Element("Format", kExceptionFormat10, 6);
}

}  // namespace

HRESULT WriteCapabilities10(WCSBaseServer& server, std::u16string_view sections,
                            ResponseWriter& out) {
    StoredCapabilities stored = AnswerWithStoredCapabilities(server, out, 100);
    if (stored != StoredCapabilities::Off) return StoredCapabilitiesResult(stored);

    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::Capabilities);
    WriteElementStart(out, "<WCS_Capabilities", prologue.c_str(), " version=\"1.0.0\">\n");
    if (Selected(sections, kServicePath)) WriteService(server, xml);
    if (Selected(sections, kCapabilityPath)) WriteCapability(server, xml);
    if (Selected(sections, kContentMetadataPath)) {
        XmlScope content(xml, "ContentMetadata", 2);
        for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage)
            server.WriteCoverageOfferingBrief(coverage, out);
    }
    xml.EndTag("WCS_Capabilities", 0);
    return S_OK;
}
