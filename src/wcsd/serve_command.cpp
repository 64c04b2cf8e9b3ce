#include "wcsd/serve_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/com/utf.h"
#include "wcsd/wcsd_log.h"
#include "wcsd/extension_module.h"
#include "host/core/registry.h"
#include "wcsd/module_location.h"
#include "wcsd/http_frontend.h"
#include "wcsd/output_files.h"
#include "wcsd/public_url.h"
#include "wcsd/raster_prefetch.h"
#include "wcsd/response_mapping.h"
#include "wcsd/service_host.h"

namespace {

constexpr char16_t kServiceProgId[] = u"tolvCarto.WCSServer";
constexpr char16_t kImageServiceProgId[] = u"tolvCarto.WCSImageServer";

void Fatal(const std::string& message) {
    WcsdLog(kLogLevelError, message);
    std::fprintf(stderr, "wcsd: %s\n", message.c_str());
}

// The module of the service ProgID; null after reporting why not, with the exit code: 2 for a
// registry file that cannot serve (a faulty configuration), else 1. A registry chosen by the
// configuration or $WCSD_REGISTRY keeps the module registered there; the registry of this
// build always names this build's module.
std::unique_ptr<ExtensionModule> LoadModule(const char16_t* progId, int* exitCode) {
    ExtensionModule::Failure failure;
    const bool keepRegistered = GetRegistryPath() != BuildRegistryFile();
    auto module = ExtensionModule::Load(progId, keepRegistered, &failure);
    if (!module) {
        Fatal(failure.message);
        *exitCode = failure.registryFault ? 2 : 1;
    }
    return module;
}

// The classes of the extension the services need: map and geodata services take WCSServer,
// image services WCSImageServer.
class ExtensionModules {
  public:
    bool Load(const std::vector<const ServiceConfig*>& services, int* exitCode) {
        for (const ServiceConfig* service : services) {
            auto& module = service->kind == ServiceKind::Image ? m_image : m_service;
            if (!module) module = LoadModule(service->kind == ServiceKind::Image ? kImageServiceProgId : kServiceProgId, exitCode);
            if (!module) return false;
        }
        return true;
    }
    const ExtensionModule& For(const ServiceConfig& service) const {
        return service.kind == ServiceKind::Image ? *m_image : *m_service;
    }
    void Reset() {
        m_image.reset();
        m_service.reset();
    }

  private:
    std::unique_ptr<ExtensionModule> m_service;
    std::unique_ptr<ExtensionModule> m_image;
};

std::string UrlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Every raster's metadata is read once, in parallel, before the instances build their catalogs.
void PrefetchRasters(const ServerConfig& config) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t count = PrefetchRasterMetadata(config);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    WcsdLog(kLogLevelInfo, "read the metadata of " + std::to_string(count) + " raster files in " +
                               std::to_string(elapsed.count()) + " ms");
}

}  // namespace

int Serve(const ServerConfig& config, ShutdownSignals& signals) {
    int failed = 1;
    ExtensionModules modules;
    std::vector<const ServiceConfig*> configured;
    for (const auto& service : config.services) configured.push_back(&service);
    if (!modules.Load(configured, &failed)) return failed;
    PrefetchRasters(config);
    std::vector<std::unique_ptr<ServiceHost>> services;
    try {
        for (const auto& service : config.services)
            services.push_back(std::make_unique<ServiceHost>(service, config, modules.For(service)));
    } catch (const std::exception& problem) {
        Fatal(problem.what());
        return 1;
    }

    HttpFrontend frontend(config, services);
    std::string bindError;
    const int port = frontend.Bind(&bindError);
    if (port < 0) {
        Fatal("cannot listen on " + config.listenAddress + ":" + std::to_string(config.port) + ": " + bindError);
        return 2;
    }
    const std::string authority = UrlHost(config.listenAddress) + ":" + std::to_string(port);
    for (const auto& service : services) {
        const ServiceUrls urls = MakeServiceUrls(config.publicBaseUrl, authority, service->Name());
        service->WarmUp(urls.endpoint, urls.requestContext);
    }

    int exitCode = 0;
    {
        std::vector<std::filesystem::path> directories;
        for (const auto& service : services) directories.push_back(service->OutputDirectory());
        OutputRetention retention(directories, std::chrono::seconds(config.outputRetentionSeconds));

        std::atomic<bool> listenDone{false};
        signals.Start([&] {
            WcsdLog(kLogLevelInfo, "shutting down");
            // The signal may come before the server runs: wait (bounded) until it does.
            for (int i = 0; i < 600 && !frontend.IsRunning() && !listenDone; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            frontend.Stop();
        });
        std::printf("listening on http://%s/\n", authority.c_str());
        std::fflush(stdout);
        WcsdLog(kLogLevelInfo, "listening on http://" + authority + "/");
        if (!frontend.Listen()) exitCode = 1;
        listenDone = true;
        signals.Stop();
    }
    for (auto& service : services) service->Shutdown();
    services.clear();
    modules.Reset();
    WcsdLog(kLogLevelInfo, "stopped");
    return exitCode;
}

int AnswerOneRequest(const ServerConfig& config, const std::string& serviceName, const std::string& request) {
    const ServiceConfig* service = nullptr;
    for (const auto& candidate : config.services)
        if (candidate.name == serviceName) service = &candidate;
    if (service == nullptr) {
        Fatal("unknown service " + serviceName);
        return 1;
    }
    int failed = 1;
    ExtensionModules modules;
    if (!modules.Load({service}, &failed)) return failed;
    PrefetchRasters(config);
    int exitCode = 1;
    try {
        ServiceHost host(*service, config, modules.For(*service), 1);
        const ServiceUrls urls = MakeServiceUrls(config.publicBaseUrl, "localhost", serviceName);
        WcsCall call;
        call.requestUrl = Utf8ToUtf16(urls.endpoint);
        call.requestContextUrl = Utf8ToUtf16(urls.requestContext);
        std::error_code fileError;
        if (std::filesystem::is_regular_file(request, fileError)) {
            std::ifstream in(request, std::ios::binary);
            std::ostringstream body;
            body << in.rdbuf();
            call.method = 0;
            call.body = Utf8ToUtf16(body.str());
        } else {
            call.queryString = Utf8ToUtf16(request);
        }
        auto answer = host.Answer(call, std::chrono::hours(1));
        if (answer) {
            HttpAnswer http = MapAnswer(std::move(*answer));
            std::fwrite(http.body.data(), 1, http.body.size(), stdout);
            std::fflush(stdout);
            if (http.status != 200) std::fprintf(stderr, "wcsd: HTTP status %d\n", http.status);
            exitCode = http.status >= 200 && http.status < 300 ? 0 : 1;
        }
        host.Shutdown();
    } catch (const std::exception& problem) {
        Fatal(problem.what());
        return 1;
    }
    modules.Reset();
    return exitCode;
}
