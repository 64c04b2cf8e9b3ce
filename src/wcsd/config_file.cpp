#include "wcsd/config_file.h"

#include <fstream>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "host/core/host_settings.h"
#include "wcsd/wcsd_log.h"
#include "wcsd/config_error.h"
#include "wcsd/config_image.h"
#include "wcsd/coverage_names.h"
#include "wcsd/json_node.h"
#include "wcsd/known_properties.h"
#include "wcsd/public_url.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxInstances = 256;
// Each open raster dataset holds at least one descriptor.
constexpr int kMaxRasterHandles = 65536;
// Groups within groups: the layer tree is read (and later walked) recursively.
constexpr int kMaxGroupDepth = 32;

// The service properties that the extension reads as integers, with their ranges.
struct IntegerProperty {
    std::string_view key;
    std::int64_t min;
    std::int64_t max;
};
constexpr IntegerProperty kIntegerProperties[] = {
    {"MaxStoredOutputMB", 1, 1 << 20},
    {"MaxDescribeIdentifiers", 1, 1000000},
    {"MaxXmlAnswerMB", 1, 4096},
};

// A property value given as an integer or as the text of one.
void CheckIntegerProperty(const JsonNode& value, const IntegerProperty& property) {
    const nlohmann::json& json = value.Value();
    if (json.is_string()) {
        const std::string text = json.get<std::string>();
        std::int64_t number = 0;
        const bool digits = !text.empty() && text.size() <= 18 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        if (digits) number = std::stoll(text);
        if (!digits || number < property.min || number > property.max)
            value.Fail("an integer from " + std::to_string(property.min) + " to " + std::to_string(property.max));
        return;
    }
    value.AsInteger(property.min, property.max);
}

class ConfigReader {
public:
    explicit ConfigReader(const fs::path& file) : m_fileName(file.string()), m_base(file.parent_path()) {}

    ServerConfig Read(const nlohmann::json& document) {
        JsonNode root(document, "$", m_fileName);
        root.ExpectObject({"listen", "public_base_url", "output", "export_size_limit", "raster_handles", "log",
                           "registry", "http", "services"});
        ServerConfig config;
        config.outputRoot = DefaultOutputRoot();
        if (auto listen = root.Member("listen")) ReadListen(*listen, config);
        if (auto url = root.Member("public_base_url")) {
            config.publicBaseUrl = url->AsString();
            if (!config.publicBaseUrl.empty() && !ParsePublicBaseUrl(config.publicBaseUrl))
                url->Fail("an http:// or https:// URL with a host and no query or fragment");
            while (config.publicBaseUrl.ends_with('/')) config.publicBaseUrl.pop_back();
        }
        if (auto output = root.Member("output")) ReadOutput(*output, config);
        if (auto limit = root.Member("export_size_limit"))
            config.exportSizeLimit = static_cast<std::uint64_t>(
                limit->AsInteger(1, static_cast<std::int64_t>(kMaxExportSizeLimit)));
        if (auto handles = root.Member("raster_handles"))
            config.rasterHandles = static_cast<int>(handles->AsInteger(1, kMaxRasterHandles));
        if (auto log = root.Member("log")) ReadLog(*log, config.log);
        if (auto registry = root.Member("registry")) config.registry = Resolve(registry->AsNonEmptyString());
        if (auto http = root.Member("http")) ReadHttp(*http, config.http);
        ReadServices(root.Required("services"), config);
        return config;
    }

private:
    fs::path Resolve(const std::string& path) const {
        fs::path p(path);
        return p.is_absolute() ? p : (m_base / p).lexically_normal();
    }

    void ReadListen(const JsonNode& node, ServerConfig& config) {
        node.ExpectObject({"address", "port"});
        if (auto address = node.Member("address")) config.listenAddress = address->AsNonEmptyString();
        if (auto port = node.Member("port")) config.port = static_cast<int>(port->AsInteger(0, 65535));
    }

    void ReadOutput(const JsonNode& node, ServerConfig& config) {
        node.ExpectObject({"root", "retention_seconds"});
        if (auto root = node.Member("root")) config.outputRoot = Resolve(root->AsNonEmptyString());
        if (auto retention = node.Member("retention_seconds"))
            config.outputRetentionSeconds = static_cast<int>(retention->AsInteger(1, 365 * 24 * 3600));
    }

    void ReadLog(const JsonNode& node, LogSettings& log) {
        node.ExpectObject({"level", "destination", "format"});
        if (auto level = node.Member("level")) {
            if (!ParseLogLevel(level->AsString(), &log.level))
                level->Fail("one of \"error\", \"warning\", \"info\", \"debug\", \"trace\"");
        }
        if (auto destination = node.Member("destination")) {
            std::string text = destination->AsNonEmptyString();
            log.destination = text == "stderr" ? text : Resolve(text).string();
        }
        if (auto format = node.Member("format")) {
            std::string text = format->AsString();
            if (text == "text")
                log.format = LogFormat::Text;
            else if (text == "json")
                log.format = LogFormat::JsonLines;
            else
                format->Fail("\"text\" or \"json\"");
        }
    }

    void ReadHttp(const JsonNode& node, HttpSettings& http) {
        node.ExpectObject({"threads", "max_connections", "header_timeout_seconds", "keep_alive_seconds",
                           "read_timeout_seconds", "write_timeout_seconds", "min_bytes_per_second",
                           "request_timeout_seconds", "drain_timeout_seconds", "max_header_bytes", "max_body_bytes"});
        auto seconds = [&](const char* key, int* value) {
            if (auto v = node.Member(key)) *value = static_cast<int>(v->AsInteger(1, 3600));
        };
        if (auto v = node.Member("threads")) http.threads = static_cast<int>(v->AsInteger(0, 1024));
        if (auto v = node.Member("max_connections")) http.maxConnections = static_cast<int>(v->AsInteger(1, 1000000));
        seconds("header_timeout_seconds", &http.headerTimeoutSeconds);
        if (auto v = node.Member("keep_alive_seconds")) http.keepAliveSeconds = static_cast<int>(v->AsInteger(1, 300));
        seconds("read_timeout_seconds", &http.readTimeoutSeconds);
        seconds("write_timeout_seconds", &http.writeTimeoutSeconds);
        if (auto v = node.Member("min_bytes_per_second"))
            http.minBytesPerSecond = static_cast<int>(v->AsInteger(1, std::int64_t{1} << 30));
        seconds("request_timeout_seconds", &http.requestTimeoutSeconds);
        seconds("drain_timeout_seconds", &http.drainTimeoutSeconds);
        if (auto v = node.Member("max_header_bytes"))
            http.maxHeaderBytes = static_cast<std::uint64_t>(v->AsInteger(1024, 1024 * 1024));
        if (auto v = node.Member("max_body_bytes"))
            http.maxBodyBytes = static_cast<std::uint64_t>(v->AsInteger(1, std::int64_t{1} << 32));
    }

    void ReadServices(const JsonNode& node, ServerConfig& config) {
        std::set<std::string> names;
        for (const JsonNode& element : node.Elements()) {
            ServiceConfig service = ReadService(element);
            if (!names.insert(service.name).second)
                element.Required("name").Fail("a service name not used before (\"" + service.name + "\" is)");
            config.services.push_back(std::move(service));
        }
        if (config.services.empty()) node.Fail("at least one service");
    }

    ServiceConfig ReadService(const JsonNode& node) {
        node.ExpectObject({"name", "kind", "instances", "properties", "map", "folder", "image"});
        ServiceConfig service;
        JsonNode name = node.Required("name");
        service.name = name.AsString();
        if (!IsValidServiceName(service.name))
            name.Fail("a service name of letters, digits, \"_\", \"-\" and \".\" (not \".\" or \"..\")");
        JsonNode kind = node.Required("kind");
        std::string kindText = kind.AsString();
        if (kindText == "map")
            service.kind = ServiceKind::Map;
        else if (kindText == "geodata")
            service.kind = ServiceKind::GeoData;
        else if (kindText == "image")
            service.kind = ServiceKind::Image;
        else
            kind.Fail("\"map\", \"geodata\" or \"image\"");
        if (auto instances = node.Member("instances"))
            service.instances = static_cast<int>(instances->AsInteger(1, kMaxInstances));
        if (auto properties = node.Member("properties")) ReadProperties(*properties, service);
        if (service.kind != ServiceKind::Image && node.Member("image"))
            node.Required("image").Fail("no \"image\" in a " + kindText + " service (it belongs to image)");
        if (service.kind == ServiceKind::Image) {
            for (const char* key : {"map", "folder"})
                if (node.Member(key))
                    node.Required(key).Fail(std::string("no \"") + key + "\" in an image service (it belongs to " +
                                            (key == std::string_view("map") ? "map" : "geodata") + ")");
            service.image = ReadImageService(node.Required("image"),
                                             [this](const std::string& path) { return Resolve(path); });
        } else if (service.kind == ServiceKind::Map) {
            if (node.Member("folder")) node.Required("folder").Fail("no \"folder\" in a map service (it belongs to geodata)");
            ReadMap(node.Required("map"), service.map);
        } else {
            if (node.Member("map")) node.Required("map").Fail("no \"map\" in a geodata service (it belongs to map)");
            JsonNode folder = node.Required("folder");
            service.geodata.folder = Resolve(folder.AsNonEmptyString());
            std::error_code error;
            if (!fs::is_directory(service.geodata.folder, error))
                folder.Fail("an existing folder (" + service.geodata.folder.string() + " is not one)");
            const std::string shared = SharedCoverageNameProblem(service.geodata.folder);
            if (!shared.empty()) folder.Fail("a folder whose rasters have distinct coverage names (" + shared + ")");
        }
        return service;
    }

    void ReadProperties(const JsonNode& node, ServiceConfig& service) {
        for (auto& [key, value] : node.Members()) {
            std::string text;
            const nlohmann::json& json = value.Value();
            if (json.is_string())
                text = json.get<std::string>();
            else if (json.is_boolean())
                text = json.get<bool>() ? "true" : "false";
            else if (json.is_number())
                text = json.dump();
            else
                value.Fail("a string, a number or a boolean");
            for (const IntegerProperty& property : kIntegerProperties)
                if (key == property.key) CheckIntegerProperty(value, property);
            std::string_view known = KnownPropertySpelling(key);
            if (known.empty())
                Warn(value.Path() + ": \"" + key + "\" is not a configuration property the service reads");
            else if (known != key)
                Warn(value.Path() + ": \"" + key + "\" is read as \"" + std::string(known) + "\" only when spelled so");
            service.properties.emplace_back(key, std::move(text));
        }
    }

    void ReadMap(const JsonNode& node, MapDefinition& map) {
        node.ExpectObject({"name", "description", "epsg", "layer_access", "layers"});
        if (auto name = node.Member("name")) map.name = name->AsNonEmptyString();
        if (auto description = node.Member("description")) map.description = description->AsString();
        if (auto epsg = node.Member("epsg")) map.epsg = static_cast<int>(epsg->AsInteger(0, 999999));
        if (auto access = node.Member("layer_access")) {
            std::string text = access->AsString();
            if (text == "map_objects")
                map.access = LayerAccess::MapObjects;
            else if (text == "layer_infos")
                map.access = LayerAccess::LayerInfos;
            else
                access->Fail("\"map_objects\" or \"layer_infos\"");
        }
        // The JSON path of the name of each published coverage, by coverage name.
        std::map<std::string, std::string> published;
        for (const JsonNode& layer : node.Required("layers").Elements())
            map.layers.push_back(ReadLayer(layer, &published, 0));
    }

    // A raster or mosaic layer becomes a coverage named after the layer; two of one name would
    // give two coverages with one identifier, the second unreachable.
    static void Publish(const JsonNode& name, const std::string& layerName,
                        std::map<std::string, std::string>* published) {
        const std::string coverage = CoverageNameOfLayer(layerName);
        auto [earlier, added] = published->emplace(coverage, name.Path());
        if (!added)
            name.Fail("a layer name not published before (coverage \"" + coverage + "\" is already " +
                      earlier->second + ")");
    }

    // published is null for the members of a mosaic, which are not published on their own.
    // depth: the groups around the layer.
    LayerDefinition ReadLayer(const JsonNode& node, std::map<std::string, std::string>* published, int depth) {
        LayerDefinition layer;
        JsonNode type = node.Required("type");
        const std::string typeText = type.AsString();
        if (typeText == "raster") {
            node.ExpectObject({"type", "name", "description", "path"});
            layer.kind = LayerKind::Raster;
            layer.path = Resolve(node.Required("path").AsNonEmptyString());
        } else if (typeText == "group") {
            node.ExpectObject({"type", "name", "description", "layers"});
            layer.kind = LayerKind::Group;
            if (depth >= kMaxGroupDepth)
                type.Fail("a layer other than a group (groups nest at most " + std::to_string(kMaxGroupDepth) +
                          " deep)");
            for (const JsonNode& member : node.Required("layers").Elements())
                layer.members.push_back(ReadLayer(member, published, depth + 1));
        } else if (typeText == "mosaic") {
            node.ExpectObject({"type", "name", "description", "members"});
            layer.kind = LayerKind::Mosaic;
            for (const JsonNode& member : node.Required("members").Elements()) {
                LayerDefinition raster = ReadLayer(member, nullptr, depth + 1);
                if (raster.kind != LayerKind::Raster) member.Required("type").Fail("\"raster\" (a mosaic holds rasters)");
                layer.members.push_back(std::move(raster));
            }
            if (layer.members.empty()) node.Required("members").Fail("at least one member raster");
        } else if (typeText == "other") {
            node.ExpectObject({"type", "name", "description", "layer_type"});
            layer.kind = LayerKind::Other;
            if (auto other = node.Member("layer_type")) layer.typeText = other->AsNonEmptyString();
        } else {
            type.Fail("\"raster\", \"group\", \"mosaic\" or \"other\"");
        }
        JsonNode name = node.Required("name");
        layer.name = name.AsNonEmptyString();
        if (published != nullptr && (layer.kind == LayerKind::Raster || layer.kind == LayerKind::Mosaic))
            Publish(name, layer.name, published);
        if (auto description = node.Member("description")) layer.description = description->AsString();
        return layer;
    }

    void Warn(const std::string& message) const {
        WcsdLog(kLogLevelWarning, m_fileName + ": " + message, "wcsd.config");
    }

    std::string m_fileName;
    fs::path m_base;
};

}  // namespace

ServerConfig LoadConfigFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ConfigError(file.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& error) {
        // A syntax error, or a number beyond what a double holds (an out-of-range error).
        throw ConfigError(file.string() + ": not valid JSON (" + error.what() + ")");
    }
    const fs::path absolute = fs::absolute(file);
    ServerConfig config = ConfigReader(absolute).Read(document);
    config.sourceFile = absolute;
    return config;
}
