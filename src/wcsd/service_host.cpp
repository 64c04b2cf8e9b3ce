#include "wcsd/service_host.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "wcsd/coverage_names.h"
#include "wcsd/wcsd_log.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/services/service_objects.h"
#include "wcsd/hresult_text.h"
#include "wcsd/public_url.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kShutdownWait{30};

// The raster and mosaic layers of a map (groups are walked, mosaic members belong to their
// mosaic), or the raster files of a geodata folder: what the service tries to publish.
std::size_t RastersToPublish(const std::vector<LayerDefinition>& layers) {
    std::size_t count = 0;
    for (const auto& layer : layers) {
        if (layer.kind == LayerKind::Group)
            count += RastersToPublish(layer.members);
        else if (layer.kind == LayerKind::Raster || layer.kind == LayerKind::Mosaic)
            ++count;
    }
    return count;
}

std::size_t RastersToPublish(const ServiceConfig& service) {
    switch (service.kind) {
        case ServiceKind::Map: return RastersToPublish(service.map.layers);
        case ServiceKind::GeoData: return PublishableFiles(service.geodata.folder).size();
        case ServiceKind::Image: return 1;  // its one source (a file or a mosaic)
    }
    return 0;
}

const char* KindName(ServiceKind kind) {
    switch (kind) {
        case ServiceKind::Map: return "map";
        case ServiceKind::GeoData: return "geodata";
        case ServiceKind::Image: return "image";
    }
    return "";
}

// The coverages a 1.0.0 capabilities document lists; nullopt for another answer.
std::optional<std::size_t> CountCoverages(std::string_view capabilities) {
    if (capabilities.find("<WCS_Capabilities") == std::string_view::npos) return std::nullopt;
    std::size_t count = 0;
    constexpr std::string_view kEntry = "<CoverageOfferingBrief>";
    for (std::size_t at = capabilities.find(kEntry); at != std::string_view::npos; at = capabilities.find(kEntry, at + 1))
        ++count;
    return count;
}

// The object every server object of one service is keyed by: what the service's instances
// build from its data they share among themselves.
ComPtr<IUnknown> MakeServiceKey() {
    ComPtr<IUnknown> key;
    if (FAILED(ZoCreateInstance(CLSID_PropertySet, IUnknown::Iid, key.OutVoid()))) return {};
    return key;
}

ComPtr<IServerObject> MakeServerObject(const ServiceConfig& service, const OutputDirectories& output,
                                       IUnknown* serviceKey) {
    ComPtr<IServerObject> serverObject;
    const std::u16string name = zo::String::FromUtf8(service.name);
    HRESULT hr = E_INVALIDARG;
    switch (service.kind) {
        case ServiceKind::Map: hr = CreateMapServerObject(name, service.map, output, serverObject.Out()); break;
        case ServiceKind::GeoData:
            hr = CreateGeoDataServerObject(name, service.geodata, output, serverObject.Out());
            break;
        case ServiceKind::Image: hr = CreateImageServerObject(name, service.image, output, serverObject.Out()); break;
    }
    if (FAILED(hr))
        throw std::runtime_error("service " + service.name + ": its service object cannot be made (" + HResultText(hr) + ")");
    if (auto identity = serverObject.As<IServiceIdentity>(); identity && serviceKey != nullptr)
        identity->putref_ServiceKey(serviceKey);
    return serverObject;
}

}  // namespace

ServiceHost::ServiceHost(const ServiceConfig& service, const ServerConfig& server, const ExtensionModule& module,
                         int instanceCount)
    : m_name(service.name),
      m_kind(KindName(service.kind)),
      m_rasterCount(RastersToPublish(service)),
      m_outputDirectory(server.outputRoot / service.name) {
    std::error_code error;
    fs::create_directories(m_outputDirectory, error);
    if (error || !fs::is_directory(m_outputDirectory))
        throw std::runtime_error("service " + m_name + ": output directory " + m_outputDirectory.string() +
                                 " cannot be created");
    const OutputDirectories output{zo::String::FromUtf8(m_outputDirectory.string()),
                                   zo::String::FromUtf8(VirtualOutputDirectory(server.publicBaseUrl, m_name))};
    const int count = instanceCount > 0 ? instanceCount : service.instances;
    std::vector<std::unique_ptr<ExtensionInstance>> instances;
    const ComPtr<IUnknown> serviceKey = MakeServiceKey();
    for (int i = 0; i < count; ++i) {
        // What every instance says alike is logged once, by the first; the rest goes to debug.
        ScopedLogDemotion quiet(i == 0 ? kLogLevelInfo : kLogLevelWarning);
        std::string problem;
        auto instance = ExtensionInstance::Create(module, MakeServerObject(service, output, serviceKey.Get()).Get(), service.properties, &problem);
        if (!instance) throw std::runtime_error("service " + m_name + ": " + problem);
        instances.push_back(std::move(instance));
    }
    m_pool = std::make_unique<InstancePool>(std::move(instances));
}

ServiceHost::~ServiceHost() { Shutdown(); }

std::optional<WcsAnswer> ServiceHost::Answer(const WcsCall& call, std::chrono::milliseconds timeout) {
    auto lease = m_pool->Borrow(timeout);
    if (!lease) return std::nullopt;
    return (*lease)->Answer(call);
}

void ServiceHost::WarmUp(const std::string& requestUrl, const std::string& requestContextUrl) {
    WcsCall call;
    call.method = 1;
    call.requestUrl = zo::String::FromUtf8(requestUrl);
    call.queryString = u"SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0";
    call.requestContextUrl = zo::String::FromUtf8(requestContextUrl);
    // Borrow every instance at once so that each one answers the warm-up request.
    std::vector<std::unique_ptr<InstancePool::Lease>> leases;
    for (std::size_t i = 0; i < m_pool->Size(); ++i)
        if (auto lease = m_pool->Borrow(std::chrono::milliseconds(0))) leases.push_back(std::move(lease));
    // The first instance builds the service's catalog and answers the full document; the others
    // then take the catalog it built (or build their own where it cannot be shared) side by side,
    // each answering a short document. The catalog's own notes go to debug; what the first one
    // warns of is not repeated by the others.
    std::vector<HRESULT> results(leases.size(), S_OK);
    std::optional<WcsAnswer> first;
    if (!leases.empty()) {
        ScopedLogDemotion quiet(kLogLevelInfo);
        first = (*leases[0])->Answer(call);
        results[0] = first->result;
    }
    WcsCall brief = call;
    brief.queryString = u"SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.1.2&SECTIONS=ServiceIdentification";
    std::vector<std::thread> builders;
    for (std::size_t i = 1; i < leases.size(); ++i) {
        auto build = [&, i] {
            ScopedLogDemotion quiet(kLogLevelWarning);
            results[i] = (*leases[i])->Answer(brief).result;
        };
        try {
            builders.emplace_back(build);
        } catch (const std::system_error&) {
            build();
        }
    }
    for (std::thread& builder : builders) builder.join();
    std::optional<std::size_t> coverages;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (FAILED(results[i]))
            WcsdLog(kLogLevelWarning, "service " + m_name + ": the warm-up request failed (" + HResultText(results[i]) + ")");
        else if (i == 0 && first)
            coverages = CountCoverages(first->bytes.View());
    }
    std::string line = "service " + m_name + " (" + m_kind + ") at " + requestUrl + ": ";
    if (coverages) {
        const std::size_t skipped = m_rasterCount > *coverages ? m_rasterCount - *coverages : 0;
        line += std::to_string(*coverages) + (*coverages == 1 ? " coverage, " : " coverages, ") +
                std::to_string(skipped) + (skipped == 1 ? " raster" : " rasters") + " skipped";
    } else {
        line += "no catalog";
    }
    WcsdLog(kLogLevelInfo, line + ", " + std::to_string(m_pool->Size()) +
                               (m_pool->Size() == 1 ? " instance" : " instances"));
}

void ServiceHost::Shutdown() {
    if (!m_pool) return;
    auto instances = m_pool->Close(kShutdownWait);
    for (auto& instance : instances) instance->Shutdown();
    instances.clear();
}
