#pragma once
// The ows:ServiceProvider section of the 1.1.x and 2.0.1 capabilities, from the configured
// provider and contact values (each escaped; optional values are left out when not set).

class WCSBaseServer;
class XmlWriter;

void WriteServiceProvider(WCSBaseServer& server, XmlWriter& xml);
