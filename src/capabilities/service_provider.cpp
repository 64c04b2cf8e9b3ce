/*
 * Writes the provider and contact details of a capabilities document from configuration keys.
 * Elements are nested by the lifetime of XmlScope objects, so the order of the statements and the
 * inner braces fix the shape of the document. Optional values pass through small helpers that read
 * one key and write nothing when it is empty. The phone and address part takes its element names
 * as a parameter, so another set of names can be used with the same configuration keys.
 */
#include "capabilities/service_provider.h"

#include <string>

#include "documents/document_text.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace ows = document_names::ows;

// "<name xlink:href="value"/>" when the configured value is set.
void OptionalLink(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                  std::u16string_view key) {
    std::u16string value = server.GetConfigText(key);
    if (!value.empty()) xml.EmptyElement(name, {{document_names::xlink::kHref, value}});
}

// Designated initialisers have to follow the field order of ContactNames. A field left out here
// would compile and become an empty element name.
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
                            std::u16string_view key) {
    std::string value = EscapedConfig(server, key);
    if (!value.empty()) xml.ElementMarkup(name, value);
}

void WritePhoneAndAddress(WCSBaseServer& server, XmlWriter& xml, const ContactNames& names) {
    {
        // The braces end the phone element before the address element starts; without them the
        // address would be nested inside the phone. Both elements are opened even when none of
        // their values is configured.
        XmlScope phone(xml, names.phone);
        WriteConfiguredElement(server, xml, names.voice, u"Phone");
        WriteConfiguredElement(server, xml, names.facsimile, u"Fax");
    }
    XmlScope address(xml, names.address);
    WriteConfiguredElement(server, xml, names.deliveryPoint, u"Address");
    WriteConfiguredElement(server, xml, names.city, u"City");
    WriteConfiguredElement(server, xml, names.administrativeArea, u"Province");
    WriteConfiguredElement(server, xml, names.postalCode, u"Zipcode");
    WriteConfiguredElement(server, xml, names.country, u"Country");
    WriteConfiguredElement(server, xml, names.electronicMailAddress, u"Email");
}

void WriteServiceProvider(WCSBaseServer& server, XmlWriter& xml) {
    XmlScope provider(xml, ows::kServiceProvider);
    // The provider name is written without the test for an empty value that the optional entries
    // go through.
    xml.ElementMarkup(ows::kProviderName, EscapedConfig(server, u"ProviderName"));
    OptionalLink(server, xml, ows::kProviderSite, u"ProviderWebsite");
    // This scope lasts to the end of the function, so the role written last still belongs to the
    // contact, after the block below has closed the contact info.
    XmlScope contact(xml, ows::kServiceContact);
    WriteConfiguredElement(server, xml, ows::kIndividualName, u"ResponsiblePerson");
    WriteConfiguredElement(server, xml, ows::kPositionName, u"ResponsiblePosition");
    {
        XmlScope info(xml, ows::kContactInfo);
        WritePhoneAndAddress(server, xml, kOwsContactNames);
        OptionalLink(server, xml, ows::kOnlineResource, u"OnlineResource");
        WriteConfiguredElement(server, xml, ows::kHoursOfService, u"ServiceHour");
        WriteConfiguredElement(server, xml, ows::kContactInstructions, u"ContactInstructions");
    }
    WriteConfiguredElement(server, xml, ows::kRole, u"Role");
}
