#pragma once
// The configuration of one wcsd process: where it listens, how it answers, and the services it
// publishes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/core/log_sink.h"
#include "host/services/service_definitions.h"

enum class ServiceKind { Map, GeoData, Image };

// One extension instance per core (at least one, at most 64).
int DefaultInstanceCount();

struct ServiceConfig {
    std::string name;
    ServiceKind kind = ServiceKind::Map;
    int instances = DefaultInstanceCount();
    // Handed to Construct as text values, in this order.
    std::vector<std::pair<std::string, std::string>> properties;
    MapDefinition map;
    GeoDataDefinition geodata;
    ImageServiceDefinition image;
};

struct HttpSettings {
    int threads = 0;  // threads that read and write connections; 0: a quarter of the cores, 1 to 4
    int maxConnections = 1000;  // open connections; one more is answered 503 and closed
    int headerTimeoutSeconds = 10;  // the whole request head, from its first byte
    int keepAliveSeconds = 5;       // idle between two requests of a connection
    // A body must arrive within readTimeoutSeconds plus one second per minBytesPerSecond bytes
    // received; an answer likewise within writeTimeoutSeconds plus one second per
    // minBytesPerSecond bytes sent.
    int readTimeoutSeconds = 30;
    int writeTimeoutSeconds = 60;
    int minBytesPerSecond = 16384;
    // A request that waits longer than this for a free instance gets 503.
    int requestTimeoutSeconds = 30;
    // On shutdown, requests in flight may finish within this time; then every connection closes.
    int drainTimeoutSeconds = 30;
    std::uint64_t maxHeaderBytes = 16384;
    std::uint64_t maxBodyBytes = 10 * 1024 * 1024;
};

struct LogSettings {
    int level = kLogLevelInfo;
    std::string destination = "stderr";  // "stderr" or a file path
    LogFormat format = LogFormat::Text;
};

struct ServerConfig {
    std::filesystem::path sourceFile;  // empty for a configuration made on the command line
    std::string listenAddress = "127.0.0.1";
    int port = 8080;
    std::string publicBaseUrl;  // without a trailing "/"; empty when not set
    std::filesystem::path outputRoot;
    int outputRetentionSeconds = 3600;
    std::uint64_t exportSizeLimit = 0;  // 0: the host's default
    // Raster datasets the process keeps open at most (shared by every service and instance).
    int rasterHandles = 256;
    LogSettings log;
    std::filesystem::path registry;  // empty: the environment or the per-user default
    HttpSettings http;
    std::vector<ServiceConfig> services;
};

// The per-user default output root ($XDG_CACHE_HOME/wcsd/output or ~/.cache/wcsd/output).
std::filesystem::path DefaultOutputRoot();

// True for names usable in a URL path segment and as a folder name.
bool IsValidServiceName(const std::string& name);

// Log levels by name: "error" 1, "warning" 2, "info" 3, "debug" 5, "trace" 100.
bool ParseLogLevel(const std::string& name, int* level);
