/*
 * Answers requests for raster metadata from entries that hold either a handle over the record or
 * the reason the file could not be read. A lookup picks the shard of the name, uses an entry
 * younger than the recheck interval as it is, compares the file's identity for an older one, and
 * reads the file when neither settles it. Files are read with no shard lock held, and the finished
 * entry then replaces the earlier one under the lock. Prefetch fills the same shards in advance
 * from several reading threads.
 */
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
    // Never destroyed, so threads and static objects still running at process exit can use the
    // store.
    static RasterMetadataStore* store = new RasterMetadataStore();
    return *store;
}

RasterMetadataStore::FileRead RasterMetadataStore::ReadFile(const std::string& name,
                                                            const FolderNames* folder) {
    FileRead read;
    // Taken before the open: if the file changes while it is being read, the kept identity is the
    // older one, and the next recheck sees a difference and reads again.
    const FileIdentity identity = IdentityOf(name);
    read.checked = std::chrono::steady_clock::now();
    CPLStringList siblings;
    const std::string fileName = std::filesystem::path(name).filename().string();
    if (folder != nullptr && folder->HasFile(fileName)) siblings = folder->SiblingsOf(fileName);
    GDALDatasetUniquePtr dataset;
    // The failure is logged by whoever asks for the record.
    if (FAILED(OpenGdalDataset(name, dataset, &read.failure.text, siblings.List()))) {
        // This asks about the last open, so it comes before the driver probe below makes GDAL look
        // at the file again.
        read.transient = LastOpenOutOfDescriptors();
        read.failure.identity = identity;
        // Only a file that cannot be opened is asked whether a raster driver knows it at all.
        EnsureGdalRegistered();
        GdalErrorCapture quiet;
        ThreadConfigOption noListing("GDAL_DISABLE_READDIR_ON_OPEN", "TRUE");
        read.failure.recognised =
            GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, nullptr, siblings.List()) != nullptr;
        return read;
    }
    GdalErrorCapture quiet;
    ReadRasterMetadataInto(*dataset, identity, &m_interner, read.record);
    read.opened = true;
    return read;
}

RasterMetadataStore::Entry RasterMetadataStore::MakeEntry(const std::string& name, FileRead read) {
    Entry entry;
    entry.checked = read.checked;
    if (!read.opened) {
        entry.failure = std::make_unique<Failure>(std::move(read.failure));
        entry.failure->name = name;
        return entry;
    }
    // The handle and its record in one allocation: the handle points at the record without
    // owning it, and whoever holds the handle or the record (Answer) holds both.
    struct HandleAndRecord {
        DatasetHandle handle;
        RasterMetadata record;
    };
    auto both = std::make_shared<HandleAndRecord>();
    both->record = std::move(read.record);
    // The empty owner gives this pointer no share in the allocation. A counted pointer here would
    // make the allocation own itself, and it would never be freed.
    both->handle.metadata = std::shared_ptr<const RasterMetadata>(std::shared_ptr<void>(), &both->record);
    both->handle.name = name;
    both->handle.fileBased = both->record.identity.known;
    entry.handle = std::shared_ptr<DatasetHandle>(both, &both->handle);
    return entry;
}

RasterMetadataStore::Shard& RasterMetadataStore::ShardOf(std::string_view name) const {
    return m_shards[std::hash<std::string_view>{}(name) % kShards];
}

// The map key is a view of the name held by the entry's own handle or failure. The old entry is
// erased first because emplace would leave an existing one in place, and overwriting its value
// would free the text its key views. Moving the new entry moves only pointers, so its view stays
// valid.
RasterMetadataStore::Entry& RasterMetadataStore::Keep(Shard& shard, Entry entry) {
    const std::string_view name = entry.Name();
    shard.entries.erase(name);
    return shard.entries.emplace(name, std::move(entry)).first->second;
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

HRESULT RasterMetadataStore::Answer(const Entry& entry, bool listed,
                                    std::shared_ptr<const RasterMetadata>& record,
                                    std::shared_ptr<DatasetHandle>* handle) {
    if (entry.handle) {
        if (handle != nullptr) *handle = entry.handle;
        // Shares ownership with the handle while pointing at the record, so a caller that keeps
        // only the record keeps the whole allocation alive.
        record = std::shared_ptr<const RasterMetadata>(entry.handle, &entry.handle->Metadata());
        return S_OK;
    }
    // Only a listed file that no driver recognises passes quietly; one that a driver knows but
    // cannot open is still logged as a failure.
    if (listed && !entry.failure->recognised) return S_FALSE;
    return LogHostFailure("raster open " + entry.failure->name, entry.failure->text);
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
                return Answer(entry, listed, record, handle);
            // Copied, because another thread may replace the entry once the lock is released.
            stale = entry.Identity();
        }
    }
    // The file is looked at without the lock: catalogs of every instance ask at the same time.
    if (stale && IdentityOf(name) == *stale) {
        std::lock_guard lock(shard.mutex);
        auto found = shard.entries.find(name);
        // The entry is looked up again, since it may have been replaced in the meantime; only one
        // that still has the compared identity gets the new check time.
        if (found != shard.entries.end() && found->second.Identity() == *stale) {
            found->second.checked = now;
            return Answer(found->second, listed, record, handle);
        }
    }
    FileRead read = ReadFile(name);
    const bool transient = read.transient;
    Entry entry = MakeEntry(name, std::move(read));
    // Running out of descriptors says nothing about the file, so this failure is answered but not
    // kept, and the next lookup tries again.
    if (transient) return Answer(entry, listed, record, handle);
    std::lock_guard lock(shard.mutex);
    // Keep returns a reference into the shard, so the lock must last until Answer has copied the
    // pointers out.
    return Answer(Keep(shard, std::move(entry)), listed, record, handle);
}

void RasterMetadataStore::Prefetch(const std::vector<std::string>& names, unsigned threads) {
    if (names.empty()) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread works too: with 16 threads asked for and 3 names, the limit is 3, and 2
    // threads are started.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, names.size()));
    // One listing per folder, made before the reading starts.
    std::map<std::filesystem::path, std::unique_ptr<const FolderNames>> folders;
    std::vector<const FolderNames*> folderOf(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path parent = std::filesystem::path(names[i]).parent_path();
        if (parent.empty()) continue;
        auto& listing = folders[parent];
        if (!listing) listing = std::make_unique<const FolderNames>(parent);
        // The pointer stays good for the reading threads because the map owns the listing until
        // after they are joined.
        folderOf[i] = listing.get();
    }
    // The threads only read; what the store keeps of each file is made afterwards on this
    // thread, so the kept objects lie together instead of among what the reads let go of in
    // every thread's allocator arena.
    std::vector<FileRead> reads(names.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each index is handed out once, so every thread writes its own elements of reads and no
        // lock is needed.
        for (std::size_t i = next++; i < names.size(); i = next++) reads[i] = ReadFile(names[i], folderOf[i]);
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    } catch (...) {
        // Fewer threads read the rest.
    }
    work();
    for (std::thread& thread : pool) thread.join();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (reads[i].transient) continue;  // read again when a catalog asks for it
        Entry entry = MakeEntry(names[i], std::move(reads[i]));
        Shard& shard = ShardOf(names[i]);
        std::lock_guard lock(shard.mutex);
        Keep(shard, std::move(entry));
    }
}

// Answers from the kept entry whatever its age, without looking at the file. A file that was
// opened counts as recognised; it has no failure to ask.
std::optional<bool> RasterMetadataStore::Recognised(const std::string& name) const {
    const Shard& shard = ShardOf(name);
    std::lock_guard lock(shard.mutex);
    auto found = shard.entries.find(name);
    if (found == shard.entries.end()) return std::nullopt;
    return found->second.handle || found->second.failure->recognised;
}

// Shards are locked one after another, so the sum is not a snapshot while other threads add
// entries.
std::size_t RasterMetadataStore::Size() const {
    std::size_t size = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard lock(shard.mutex);
        size += shard.entries.size();
    }
    return size;
}
