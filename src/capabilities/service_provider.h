#pragma once
// The ows:ServiceProvider section of the 1.1.x and 2.0.1 capabilities, from the configured
// provider and contact values (each escaped; optional values are left out when not set), and
// the pieces the 1.0.0 responsible party shares with it.

#include <string_view>

class WCSBaseServer;
class XmlWriter;

void WriteServiceProvider(WCSBaseServer& server, XmlWriter& xml);

// "<name>value</name>" with the configured value of key, escaped, when it is set.
void WriteConfiguredElement(WCSBaseServer& server, XmlWriter& xml, std::string_view name,
                            std::u16string_view key);

// The element names of a contact's phone and address blocks.
struct ContactNames {
    std::string_view phone, voice, facsimile;
    std::string_view address, deliveryPoint, city, administrativeArea, postalCode, country,
        electronicMailAddress;
};

// The phone block (Phone, Fax) and the address block (Address, City, Province, Zipcode,
// Country, Email).
void WritePhoneAndAddress(WCSBaseServer& server, XmlWriter& xml, const ContactNames& names);
