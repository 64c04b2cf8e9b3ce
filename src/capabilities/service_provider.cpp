#include "capabilities/service_provider.h"

#include <string>

#include "capabilities/document_text.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace ows = document_names::ows;

// "<name xlink:href="value"/>" when the configured value is set.
void OptionalLink(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                  std::u16string_view key, int indent) {
    std::u16string value = server.GetConfigText(key);
    if (!value.empty()) xml.EmptyElement(name, indent, {{document_names::xlink::kHref, value}});
}

constexpr ContactNames kOwsContactNames{.phone = ows::kPhone,
                                        .voice = ows::kVoice,
                                        .facsimile = ows::kFacsimile,
                                        .address = ows::kAddress,
                                        .deliveryPoint = ows::kDeliveryPoint,
                                        .city = ows::kCity,
                                        .administrativeArea = ows::kAdministrativeArea,
                                        .postalCode = ows::kPostalCode,
                                        .country = ows::kCountry,
                                        .electronicMailAddress = ows::kElectronicMailAddress};

}  // namespace

void WriteConfiguredElement(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                            std::u16string_view key, int indent) {
    std::string value = EscapedConfig(server, key);
    if (!value.empty()) xml.ElementMarkup(name, value, indent);
}

void WritePhoneAndAddress(WCSBaseServer& server, XmlWriter& xml, const ContactNames& names,
                          int indent) {
    {
        XmlScope phone(xml, names.phone, indent);
        WriteConfiguredElement(server, xml, names.voice, u"Phone", indent + 2);
        WriteConfiguredElement(server, xml, names.facsimile, u"Fax", indent + 2);
    }
    XmlScope address(xml, names.address, indent);
    WriteConfiguredElement(server, xml, names.deliveryPoint, u"Address", indent + 2);
    WriteConfiguredElement(server, xml, names.city, u"City", indent + 2);
    WriteConfiguredElement(server, xml, names.administrativeArea, u"Province", indent + 2);
    WriteConfiguredElement(server, xml, names.postalCode, u"Zipcode", indent + 2);
    WriteConfiguredElement(server, xml, names.country, u"Country", indent + 2);
    WriteConfiguredElement(server, xml, names.electronicMailAddress, u"Email", indent + 2);
}

void WriteServiceProvider(WCSBaseServer& server, XmlWriter& xml) {
    XmlScope provider(xml, ows::kServiceProvider, 2);
    xml.ElementMarkup(ows::kProviderName, EscapedConfig(server, u"ProviderName"), 4);
    OptionalLink(server, xml, ows::kProviderSite, u"ProviderWebsite", 4);
    XmlScope contact(xml, ows::kServiceContact, 4);
    WriteConfiguredElement(server, xml, ows::kIndividualName, u"ResponsiblePerson", 6);
    WriteConfiguredElement(server, xml, ows::kPositionName, u"ResponsiblePosition", 6);
    {
        XmlScope info(xml, ows::kContactInfo, 6);
        WritePhoneAndAddress(server, xml, kOwsContactNames, 8);
        OptionalLink(server, xml, ows::kOnlineResource, u"OnlineResource", 8);
        WriteConfiguredElement(server, xml, ows::kHoursOfService, u"ServiceHour", 8);
        WriteConfiguredElement(server, xml, ows::kContactInstructions, u"ContactInstructions", 8);
    }
    WriteConfiguredElement(server, xml, ows::kRole, u"Role", 6);
}
