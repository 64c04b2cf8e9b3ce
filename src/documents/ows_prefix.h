#pragma once
// The prefix of the 1.1.x elements that WCS 1.1.0 took from its own OWS profile ("owcs:") and
// 1.1.1 and 1.1.2 from OWS 1.1 ("ows:").

#include <string>
#include <string_view>

class WCSBaseServer;

std::string OwsPrefix11(std::u16string_view version);
std::string OwsPrefix11(const WCSBaseServer& server);
