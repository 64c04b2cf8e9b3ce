#include "capabilities/service_provider.h"

#include <string>

#include "capabilities/document_text.h"
#include "server/wcs_base_server.h"
#include "util/xml_writer.h"

namespace {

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
    if (!value.empty()) xml.EmptyElement(name, indent, {{"xlink:href", value}});
}

}  // namespace

void WriteServiceProvider(WCSBaseServer& server, XmlWriter& xml) {
    XmlScope provider(xml, "ows:ServiceProvider", 2);
    xml.ElementMarkup("ows:ProviderName", EscapedConfig(server, u"ProviderName"), 4);
    OptionalLink(server, xml, "ows:ProviderSite", u"ProviderWebsite", 4);
    XmlScope contact(xml, "ows:ServiceContact", 4);
    OptionalElement(server, xml, "ows:IndividualName", u"ResponsiblePerson", 6);
    OptionalElement(server, xml, "ows:PositionName", u"ResponsiblePosition", 6);
    {
        XmlScope info(xml, "ows:ContactInfo", 6);
        {
            XmlScope phone(xml, "ows:Phone", 8);
            OptionalElement(server, xml, "ows:Voice", u"Phone", 10);
            OptionalElement(server, xml, "ows:Facsimile", u"Fax", 10);
        }
        {
            XmlScope address(xml, "ows:Address", 8);
            OptionalElement(server, xml, "ows:DeliveryPoint", u"Address", 10);
            OptionalElement(server, xml, "ows:City", u"City", 10);
            OptionalElement(server, xml, "ows:AdministrativeArea", u"Province", 10);
            OptionalElement(server, xml, "ows:PostalCode", u"Zipcode", 10);
            OptionalElement(server, xml, "ows:Country", u"Country", 10);
            OptionalElement(server, xml, "ows:ElectronicMailAddress", u"Email", 10);
        }
        OptionalLink(server, xml, "ows:OnlineResource", u"OnlineResource", 8);
        OptionalElement(server, xml, "ows:HoursOfService", u"ServiceHour", 8);
        OptionalElement(server, xml, "ows:ContactInstructions", u"ContactInstructions", 8);
    }
    OptionalElement(server, xml, "ows:Role", u"Role", 6);
}
