#pragma once
// The public URLs of the endpoint: from the configured public base URL when there is one,
// otherwise from the Host header of the request, which must be a plain host[:port].

#include <optional>
#include <string>
#include <string_view>

struct PublicBaseUrl {
    std::string origin;  // scheme://host[:port]
    std::string path;    // "" or "/path" without a trailing "/"
};

// http:// or https://, a valid host[:port], an optional path; no query, fragment or user info.
std::optional<PublicBaseUrl> ParsePublicBaseUrl(std::string_view url);

// A host name, an IPv4 address or a bracketed IPv6 address, optionally ":" and a port 1-65535.
bool IsValidHostHeader(std::string_view host);

// The URLs handed to one service for one request.
struct ServiceUrls {
    std::string endpoint;        // .../wcs/<service>
    std::string requestContext;  // scheme://host[:port]
};

// publicBaseUrl may be empty; host is the validated Host header then.
ServiceUrls MakeServiceUrls(const std::string& publicBaseUrl, std::string_view host, const std::string& service);

// The virtual output directory of a service: "/output/<service>", or the absolute URL when
// the public base URL has a path.
std::string VirtualOutputDirectory(const std::string& publicBaseUrl, const std::string& service);
