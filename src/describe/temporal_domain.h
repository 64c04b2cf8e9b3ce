#pragma once
// The temporal domain of a 1.0.0 or 1.1.x coverage description: finished markup with its own
// line ends, empty for a service without time.

#include <string>

class WCSBaseServer;

std::string TemporalDomainText(WCSBaseServer& server);
