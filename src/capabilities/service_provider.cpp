#include "capabilities/service_provider.h"

#include <string>

#include "capabilities/document_text.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace ows = document_names::ows;

// "<name>value</name>" when the configured value is set.
void OptionalElement(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                     std::u16string_view key, int indent) {
    std::string value = EscapedConfig(server, key);
    if (!value.empty()) xml.ElementMarkup(name, value, indent);
}

// "<name xlink:href="value"/>" when the configured value is set.
void OptionalLink(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                  std::u16string_view key, int indent) {
    std::u16string value = server.GetConfigText(key);
    if (!value.empty()) xml.EmptyElement(name, indent, {{document_names::xlink::kHref, value}});
}

}  // namespace

void WriteServiceProvider(WCSBaseServer& server, XmlWriter& xml) {
    XmlScope provider(xml, ows::kServiceProvider, 2);
    xml.ElementMarkup(ows::kProviderName, EscapedConfig(server, u"ProviderName"), 4);
    OptionalLink(server, xml, ows::kProviderSite, u"ProviderWebsite", 4);
    XmlScope contact(xml, ows::kServiceContact, 4);
    OptionalElement(server, xml, ows::kIndividualName, u"ResponsiblePerson", 6);
    OptionalElement(server, xml, ows::kPositionName, u"ResponsiblePosition", 6);
    {
        XmlScope info(xml, ows::kContactInfo, 6);
        {
            XmlScope phone(xml, ows::kPhone, 8);
            OptionalElement(server, xml, ows::kVoice, u"Phone", 10);
            OptionalElement(server, xml, ows::kFacsimile, u"Fax", 10);
        }
        {
            XmlScope address(xml, ows::kAddress, 8);
            OptionalElement(server, xml, ows::kDeliveryPoint, u"Address", 10);
            OptionalElement(server, xml, ows::kCity, u"City", 10);
            OptionalElement(server, xml, ows::kAdministrativeArea, u"Province", 10);
            OptionalElement(server, xml, ows::kPostalCode, u"Zipcode", 10);
            OptionalElement(server, xml, ows::kCountry, u"Country", 10);
            OptionalElement(server, xml, ows::kElectronicMailAddress, u"Email", 10);
        }
        OptionalLink(server, xml, ows::kOnlineResource, u"OnlineResource", 8);
        OptionalElement(server, xml, ows::kHoursOfService, u"ServiceHour", 8);
        OptionalElement(server, xml, ows::kContactInstructions, u"ContactInstructions", 8);
    }
    OptionalElement(server, xml, ows::kRole, u"Role", 6);
}
