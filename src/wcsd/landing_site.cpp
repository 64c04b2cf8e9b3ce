#include "wcsd/landing_site.h"

#include <algorithm>
#include <system_error>

#include "host/com/utf.h"
#include "wcsd/public_url.h"

namespace {

constexpr auto kCatalogLifetime = std::chrono::seconds(10);
constexpr auto kCallTimeout = std::chrono::seconds(30);
constexpr std::size_t kDescribeBatch = 50;
// Previews kept at most, in bytes; past that the cache starts afresh.
constexpr std::size_t kPreviewCacheBytes = 128u << 20;
// The root page waits for the previews (and so the band types) of its first coverages only; the
// others' types show once their previews were made.
constexpr std::size_t kEagerPreviews = 24;

HttpReply Html(std::string page) {
    HttpReply reply{http::status::ok, 11};
    reply.set(http::field::content_type, "text/html; charset=utf-8");
    reply.set(http::field::cache_control, "no-cache");
    reply.body().bytes = ResponseBytes(std::move(page));
    return reply;
}

void Newer(const std::filesystem::path& path, std::filesystem::file_time_type* stamp) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (!error && time > *stamp) *stamp = time;
}

const char* KindText(ServiceKind kind) {
    return kind == ServiceKind::Map ? "map" : kind == ServiceKind::Image ? "image" : "geodata";
}

void LayerStamps(const std::vector<LayerDefinition>& layers, std::filesystem::file_time_type* stamp) {
    for (const auto& layer : layers) {
        if (!layer.path.empty()) Newer(layer.path, stamp);
        LayerStamps(layer.members, stamp);
    }
}

}  // namespace

LandingSite::LandingSite(const ServerConfig& config, std::map<std::string, ServiceHost*> services, Metrics& metrics)
    : m_config(config), m_services(std::move(services)), m_metrics(metrics) {
    for (const auto& service : config.services) m_serviceConfigs[service.name] = &service;
    if (const auto base = ParsePublicBaseUrl(config.publicBaseUrl)) m_prefix = base->path;
    for (int i = 0; i < 2; ++i) m_threads.emplace_back([this] { Run(); });
}

LandingSite::~LandingSite() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) thread.join();
}

void LandingSite::Answer(std::vector<std::string> segments, std::string query, std::string host, Done done) {
    if (segments.size() == 1 && segments[0] == "landing.css") {
        HttpReply reply{http::status::ok, 11};
        reply.set(http::field::content_type, "text/css; charset=utf-8");
        reply.set(http::field::cache_control, "max-age=3600");
        reply.body().bytes = ResponseBytes(StyleSheet());
        return done(std::move(reply));
    }
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back([this, segments = std::move(segments), query = std::move(query), host = std::move(host),
                           done = std::move(done)] { done(Render(segments, query, host)); });
    }
    m_wake.notify_one();
}

void LandingSite::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

HttpReply LandingSite::Render(const std::vector<std::string>& segments, const std::string& query,
                              const std::string& host) {
    if (segments.size() == 1) return Root(query, host);
    if (segments[0] == "coverage") return Coverage(segments[1], segments[2], host);
    return Preview(segments[1], segments[2], query, host);
}

std::string LandingSite::Ask(const std::string& service, const std::string& host, const std::string& query,
                             std::string* type) {
    const auto urls = MakeServiceUrls(m_config.publicBaseUrl, host, service);
    WcsCall call;
    call.requestUrl = Utf8ToUtf16(urls.endpoint);
    call.requestContextUrl = Utf8ToUtf16(urls.requestContext);
    call.queryString = Utf8ToUtf16(query);
    auto answer = m_services.at(service)->Answer(call, kCallTimeout);
    if (!answer || FAILED(answer->result) || !answer->hasResponse) return {};
    if (type) *type = answer->contentType;
    return std::string(answer->bytes.View());
}

std::filesystem::file_time_type LandingSite::SourceStamp(const std::string& service) const {
    std::filesystem::file_time_type stamp{};
    const ServiceConfig* config = m_serviceConfigs.at(service);
    if (config->kind == ServiceKind::Map) {
        LayerStamps(config->map.layers, &stamp);
    } else if (config->kind == ServiceKind::Image) {
        if (!config->image.path.empty()) Newer(config->image.path, &stamp);
        for (const auto& member : config->image.mosaic) Newer(member, &stamp);
    } else {
        Newer(config->geodata.folder, &stamp);
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(config->geodata.folder, error), end; !error && it != end;
             it.increment(error))
            Newer(it->path(), &stamp);
    }
    return stamp;
}

bool LandingSite::GetCatalog(const std::string& service, const std::string& host, Catalog* catalog) {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(m_cacheLock);
        const auto found = m_catalogs.find(service);
        if (found != m_catalogs.end() && found->second.valid && now - found->second.fetched < kCatalogLifetime) {
            *catalog = found->second;
            return true;
        }
    }
    Catalog fresh;
    fresh.fetched = now;
    fresh.stamp = SourceStamp(service);
    if (!ParseCapabilities(Ask(service, host, "SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0", nullptr),
                           &fresh.facts))
        return false;
    const auto& ids = fresh.facts.coverageIds;
    for (std::size_t first = 0; first < ids.size(); first += kDescribeBatch) {
        std::string list;
        for (std::size_t i = first; i < std::min(ids.size(), first + kDescribeBatch); ++i) {
            if (!list.empty()) list += ',';
            list += PercentEncode(ids[i]);
        }
        auto described =
            ParseDescriptions(Ask(service, host, "SERVICE=WCS&REQUEST=DescribeCoverage&VERSION=1.0.0&COVERAGE=" + list,
                                  nullptr));
        for (auto& coverage : described) fresh.coverages.push_back(std::move(coverage));
    }
    fresh.valid = true;
    m_metrics.SetCatalogSize(service, fresh.coverages.size());
    std::lock_guard guard(m_cacheLock);
    m_catalogs[service] = fresh;
    *catalog = std::move(fresh);
    return true;
}

const CoverageFacts* LandingSite::FindCoverage(const Catalog& catalog, const std::string& id) const {
    for (const auto& coverage : catalog.coverages)
        if (coverage.id == id) return &coverage;
    return nullptr;
}

bool LandingSite::CachedPreviewOf(const std::string& key, const Catalog& catalog, PreviewImage* image) {
    std::lock_guard guard(m_cacheLock);
    const auto found = m_previews.find(key);
    if (found == m_previews.end() || found->second.stamp != catalog.stamp) return false;
    *image = found->second.image;
    return true;
}

std::string LandingSite::PreviewKey(const std::string& service, const std::string& id, int size) {
    return service + "\n" + id + "\n" + std::to_string(size);
}

PreviewImage LandingSite::GetPreview(const std::string& service, const Catalog& catalog,
                                     const CoverageFacts& coverage, int size, const std::string& host) {
    const std::string key = PreviewKey(service, coverage.id, size);
    PreviewImage cached;
    if (CachedPreviewOf(key, catalog, &cached)) return cached;
    int width = 0, height = 0;
    PreviewSize(coverage, size, &width, &height);
    const bool png = std::any_of(coverage.formats.begin(), coverage.formats.end(),
                                 [](const std::string& format) { return format == "PNG"; });
    std::string type;
    const std::string bytes = Ask(
        service, host,
        "SERVICE=WCS&VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=" + PercentEncode(coverage.id) +
            "&CRS=" + PercentEncode(coverage.crs.empty() ? "EPSG:4326" : coverage.crs) + "&BBOX=" + coverage.envelope +
            "&WIDTH=" + std::to_string(width) + "&HEIGHT=" + std::to_string(height) + "&FORMAT=" + (png ? "PNG" : "GeoTIFF"),
        &type);
    // A PNG answer is made 8-bit and with statistics all the same: the bands' facts come from it.
    PreviewImage image = MakePreview(bytes);
    std::lock_guard guard(m_cacheLock);
    if (m_previewBytes + image.png.size() > kPreviewCacheBytes) {
        m_previews.clear();
        m_previewBytes = 0;
    }
    auto& entry = m_previews[key];
    m_previewBytes += image.png.size() - entry.image.png.size();
    entry = CachedPreview{catalog.stamp, image};
    return image;
}

ServiceView LandingSite::View(const std::string& service, const Catalog& catalog, const std::string& host) const {
    ServiceView view;
    view.name = service;
    view.kind = KindText(m_serviceConfigs.at(service)->kind);
    view.endpoint = MakeServiceUrls(m_config.publicBaseUrl, host, service).endpoint;
    view.facts = catalog.facts;
    view.totalCoverages = catalog.coverages.size();
    return view;
}

HttpReply LandingSite::Root(const std::string& query, const std::string& host) {
    std::size_t page = 0;
    const std::string pageText = QueryValue(query, "page");
    if (!pageText.empty() && std::all_of(pageText.begin(), pageText.end(), ::isdigit) && pageText.size() < 9)
        page = std::max<std::size_t>(1, std::stoul(pageText)) - 1;
    std::vector<ServiceView> views;
    for (const auto& [name, host_] : m_services) {
        Catalog catalog;
        if (!GetCatalog(name, host, &catalog)) {
            ServiceView view;
            view.name = name;
            view.kind = KindText(m_serviceConfigs.at(name)->kind);
            view.endpoint = MakeServiceUrls(m_config.publicBaseUrl, host, name).endpoint;
            view.facts.abstract = "The service did not answer.";
            views.push_back(std::move(view));
            continue;
        }
        ServiceView view = View(name, catalog, host);
        view.firstIndex = std::min(page * kCoveragesPerPage, catalog.coverages.size());
        const std::size_t last = std::min(view.firstIndex + kCoveragesPerPage, catalog.coverages.size());
        for (std::size_t i = view.firstIndex; i < last; ++i) {
            view.coverages.push_back(catalog.coverages[i]);
            PreviewImage preview;
            if (i - view.firstIndex < kEagerPreviews)
                preview = GetPreview(name, catalog, catalog.coverages[i], kThumbnailSize, host);
            else
                CachedPreviewOf(PreviewKey(name, catalog.coverages[i].id, kThumbnailSize), catalog, &preview);
            view.bands.push_back(std::move(preview.bands));
        }
        views.push_back(std::move(view));
    }
    return Html(RootPage(views, m_prefix, page));
}

HttpReply LandingSite::Coverage(const std::string& service, const std::string& id, const std::string& host) {
    Catalog catalog;
    const CoverageFacts* coverage = m_services.contains(service) && GetCatalog(service, host, &catalog)
                                        ? FindCoverage(catalog, id)
                                        : nullptr;
    if (!coverage) return TextReply(http::status::not_found, "Unknown coverage.\n");
    const PreviewImage preview = GetPreview(service, catalog, *coverage, kLargePreviewSize, host);
    return Html(CoveragePage(View(service, catalog, host), *coverage, preview, m_prefix));
}

HttpReply LandingSite::Preview(const std::string& service, std::string id, const std::string& query,
                               const std::string& host) {
    if (!id.ends_with(".png")) return TextReply(http::status::not_found, "Not found.\n");
    id.resize(id.size() - 4);
    Catalog catalog;
    const CoverageFacts* coverage = m_services.contains(service) && GetCatalog(service, host, &catalog)
                                        ? FindCoverage(catalog, id)
                                        : nullptr;
    if (!coverage) return TextReply(http::status::not_found, "Unknown coverage.\n");
    const int size = QueryValue(query, "size") == "large" ? kLargePreviewSize : kThumbnailSize;
    const PreviewImage preview = GetPreview(service, catalog, *coverage, size, host);
    if (preview.png.empty()) return TextReply(http::status::internal_server_error, "No preview could be made.\n");
    HttpReply reply{http::status::ok, 11};
    reply.set(http::field::content_type, "image/png");
    reply.set(http::field::cache_control, "max-age=60");
    reply.body().bytes = ResponseBytes(preview.png);
    return reply;
}
