#include "host/raster/metadata_store.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <functional>
#include <new>
#include <optional>
#include <thread>

#include "host/raster/dataset_cache.h"
#include "host/raster/folder_names.h"
#include "host/raster/gdal_support.h"
#include "host/raster/thread_config_option.h"

RasterMetadataStore& RasterMetadataStore::Instance() {
    static RasterMetadataStore* store = new RasterMetadataStore();
    return *store;
}

RasterMetadataStore::Entry RasterMetadataStore::Read(const std::string& name,
                                                     const FolderNames* folder) {
    Entry entry;
    entry.identity = IdentityOf(name);
    entry.checked = std::chrono::steady_clock::now();
    CPLStringList siblings;
    const std::string fileName = std::filesystem::path(name).filename().string();
    if (folder != nullptr && folder->HasFile(fileName)) siblings = folder->SiblingsOf(fileName);
    GDALDatasetUniquePtr dataset;
    // The failure is logged by whoever asks for the record.
    if (FAILED(OpenGdalDataset(name, dataset, &entry.failure, siblings.List()))) {
        entry.transient = LastOpenOutOfDescriptors();
        // Only a file that cannot be opened is asked whether a raster driver knows it at all.
        EnsureGdalRegistered();
        GdalErrorCapture quiet;
        ThreadConfigOption noListing("GDAL_DISABLE_READDIR_ON_OPEN", "TRUE");
        entry.recognised =
            GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, nullptr, siblings.List()) != nullptr;
        return entry;
    }
    GdalErrorCapture quiet;
    entry.record = ReadRasterMetadata(*dataset, entry.identity, &m_references);
    return entry;
}

RasterMetadataStore::Shard& RasterMetadataStore::ShardOf(const std::string& name) const {
    return m_shards[std::hash<std::string>{}(name) % kShards];
}

HRESULT RasterMetadataStore::Get(const std::string& name,
                                 std::shared_ptr<const RasterMetadata>& record) {
    return Lookup(name, false, record);
}

HRESULT RasterMetadataStore::GetListed(const std::string& name,
                                       std::shared_ptr<const RasterMetadata>& record) {
    return Lookup(name, true, record);
}

HRESULT RasterMetadataStore::GetHandle(const std::string& name, bool listed,
                                       std::shared_ptr<DatasetHandle>& handle) {
    handle.reset();
    std::shared_ptr<const RasterMetadata> record;
    return Lookup(name, listed, record, &handle);
}

HRESULT RasterMetadataStore::Answer(const std::string& name, Entry& entry, bool listed,
                                    std::shared_ptr<const RasterMetadata>& record,
                                    std::shared_ptr<DatasetHandle>* handle) {
    if (entry.record) {
        if (handle != nullptr) {
            if (!entry.handle) {
                try {
                    auto made = std::make_shared<DatasetHandle>();
                    made->metadata = entry.record;
                    made->name = name;
                    made->fileBased = entry.record->identity.known;
                    entry.handle = std::move(made);
                } catch (const std::bad_alloc&) {
                    return E_OUTOFMEMORY;
                }
            }
            *handle = entry.handle;
        }
        record = entry.record;
        return S_OK;
    }
    if (listed && !entry.recognised) return S_FALSE;
    return LogHostFailure("raster open " + name, entry.failure);
}

HRESULT RasterMetadataStore::Lookup(const std::string& name, bool listed,
                                    std::shared_ptr<const RasterMetadata>& record,
                                    std::shared_ptr<DatasetHandle>* handle) {
    record.reset();
    const auto now = std::chrono::steady_clock::now();
    std::optional<FileIdentity> stale;
    Shard& shard = ShardOf(name);
    {
        std::lock_guard lock(shard.mutex);
        auto found = shard.entries.find(name);
        if (found != shard.entries.end()) {
            Entry& entry = found->second;
            if (now - entry.checked < DatasetCache::kRecheckInterval)
                return Answer(name, entry, listed, record, handle);
            stale = entry.identity;
        }
    }
    // The file is looked at without the lock: catalogs of every instance ask at the same time.
    if (stale && IdentityOf(name) == *stale) {
        std::lock_guard lock(shard.mutex);
        auto found = shard.entries.find(name);
        if (found != shard.entries.end() && found->second.identity == *stale) {
            found->second.checked = now;
            return Answer(name, found->second, listed, record, handle);
        }
    }
    Entry entry = Read(name);
    if (entry.transient) return Answer(name, entry, listed, record, handle);
    std::lock_guard lock(shard.mutex);
    Entry& kept = shard.entries[name] = std::move(entry);
    return Answer(name, kept, listed, record, handle);
}

void RasterMetadataStore::Prefetch(const std::vector<std::string>& names, unsigned threads) {
    if (names.empty()) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, names.size()));
    // One listing per folder, made before the reading starts.
    std::map<std::filesystem::path, std::unique_ptr<const FolderNames>> folders;
    std::vector<const FolderNames*> folderOf(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path parent = std::filesystem::path(names[i]).parent_path();
        if (parent.empty()) continue;
        auto& listing = folders[parent];
        if (!listing) listing = std::make_unique<const FolderNames>(parent);
        folderOf[i] = listing.get();
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < names.size(); i = next++) {
            Entry entry = Read(names[i], folderOf[i]);
            if (entry.transient) continue;  // read again when a catalog asks for it
            Shard& shard = ShardOf(names[i]);
            std::lock_guard lock(shard.mutex);
            shard.entries[names[i]] = std::move(entry);
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    } catch (...) {
        // Fewer threads read the rest.
    }
    work();
    for (std::thread& thread : pool) thread.join();
}

std::optional<bool> RasterMetadataStore::Recognised(const std::string& name) const {
    const Shard& shard = ShardOf(name);
    std::lock_guard lock(shard.mutex);
    auto found = shard.entries.find(name);
    if (found == shard.entries.end()) return std::nullopt;
    return found->second.recognised;
}

std::size_t RasterMetadataStore::Size() const {
    std::size_t size = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard lock(shard.mutex);
        size += shard.entries.size();
    }
    return size;
}
