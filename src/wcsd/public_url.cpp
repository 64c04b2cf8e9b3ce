#include "wcsd/public_url.h"

#include <arpa/inet.h>

#include <cctype>

namespace {

bool IsHostNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsValidHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    for (char c : name)
        if (!IsHostNameChar(c)) return false;
    return name.front() != '.' && name.front() != '-';
}

bool IsValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

bool IsValidHostHeader(std::string_view host) {
    std::string_view name = host;
    std::string_view port;
    if (host.starts_with('[')) {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        std::string address(host.substr(1, close - 1));
        in6_addr parsed{};
        if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
        std::string_view rest = host.substr(close + 1);
        if (rest.empty()) return true;
        return rest.front() == ':' && IsValidPort(rest.substr(1));
    }
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!IsValidPort(port)) return false;
    }
    return IsValidHostName(name);
}

std::optional<PublicBaseUrl> ParsePublicBaseUrl(std::string_view url) {
    std::string_view rest;
    std::string scheme;
    if (url.starts_with("http://")) {
        scheme = "http://";
    } else if (url.starts_with("https://")) {
        scheme = "https://";
    } else {
        return std::nullopt;
    }
    rest = url.substr(scheme.size());
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (!IsValidHostHeader(authority)) return std::nullopt;
    std::string path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    for (char c : path)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\' ||
            static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;
    while (path.ends_with('/')) path.pop_back();
    return PublicBaseUrl{scheme + std::string(authority), path};
}

ServiceUrls MakeServiceUrls(const std::string& publicBaseUrl, std::string_view host, const std::string& service) {
    if (auto base = ParsePublicBaseUrl(publicBaseUrl))
        return {base->origin + base->path + "/wcs/" + service, base->origin};
    std::string origin = "http://" + std::string(host);
    return {origin + "/wcs/" + service, origin};
}

std::string VirtualOutputDirectory(const std::string& publicBaseUrl, const std::string& service) {
    auto base = ParsePublicBaseUrl(publicBaseUrl);
    if (base && !base->path.empty()) return base->origin + base->path + "/output/" + service;
    return "/output/" + service;
}
