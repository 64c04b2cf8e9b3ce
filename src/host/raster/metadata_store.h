#pragma once
// The process's raster metadata: every raster file is read once (again only when its size,
// modification time or inode changed) and its record shared read-only by every catalog of the
// process, so catalogs are built without opening files. Each record has one dataset handle,
// shared in the same way, which holds the only copy of the file's name.

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/com/types.h"
#include "host/raster/dataset_handle.h"
#include "host/raster/raster_metadata.h"

class FolderNames;

class RasterMetadataStore {
  public:
    static RasterMetadataStore& Instance();

    // The record of a path or GDAL dataset name; the failure (logged) when it cannot be read.
    HRESULT Get(const std::string& name, std::shared_ptr<const RasterMetadata>& record);
    // The same for a file found in a folder listing: S_FALSE and no log entry when no raster
    // driver recognises the file (read-me texts and the like).
    HRESULT GetListed(const std::string& name, std::shared_ptr<const RasterMetadata>& record);
    // The handle over the record of name (Get, or GetListed when listed), the same object for
    // every caller while the record stands.
    HRESULT GetHandle(const std::string& name, bool listed, std::shared_ptr<DatasetHandle>& handle);

    // Reads the records of names on threads threads (0: one per core) ahead of their use. Each
    // folder of the names is listed once, and GDAL finds the side-car files of its rasters in
    // that listing.
    void Prefetch(const std::vector<std::string>& names, unsigned threads = 0);

    std::size_t Size() const;

    // Whether a raster driver recognised the file when its record was read; nothing when it has
    // not been read.
    std::optional<bool> Recognised(const std::string& name) const;

  private:
    // Why a file has no record.
    struct Failure {
        std::string name;
        FileIdentity identity;
        std::string text;  // for the log of every later reader
        bool recognised = true;  // false when no raster driver knows the file
    };
    struct Entry {
        std::shared_ptr<DatasetHandle> handle;  // over the record; null when the file cannot be read
        std::unique_ptr<Failure> failure;       // set when it cannot
        std::chrono::steady_clock::time_point checked;

        const std::string& Name() const { return handle ? handle->name : failure->name; }
        const FileIdentity& Identity() const {
            return handle ? handle->Metadata().identity : failure->identity;
        }
    };
    // What reading a file found, before the store makes its entry of it.
    struct FileRead {
        bool opened = false;  // record holds the file's metadata; failure says why not otherwise
        RasterMetadata record;
        Failure failure;  // its name is set when the entry is made
        bool transient = false;  // the process ran out of descriptors: read again next time
        std::chrono::steady_clock::time_point checked;
    };
    RasterMetadataStore() = default;
    // folder, when not null, is the listing of the file's folder.
    FileRead ReadFile(const std::string& name, const FolderNames* folder = nullptr);
    static Entry MakeEntry(const std::string& name, FileRead read);
    // handle, when not null, is given the entry's handle as well.
    HRESULT Lookup(const std::string& name, bool listed,
                   std::shared_ptr<const RasterMetadata>& record,
                   std::shared_ptr<DatasetHandle>* handle = nullptr);
    static HRESULT Answer(const Entry& entry, bool listed,
                          std::shared_ptr<const RasterMetadata>& record,
                          std::shared_ptr<DatasetHandle>* handle);

    // The entries in shards by name, each behind a lock of its own: the catalogs of every
    // instance look up every raster at the same time. The names the entries are found by are
    // their own handle's or failure's.
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string_view, Entry> entries;
    };
    static constexpr std::size_t kShards = 64;
    Shard& ShardOf(std::string_view name) const;
    // Puts entry in place of the shard's entry of the same name; the lock is held.
    static Entry& Keep(Shard& shard, Entry entry);

    mutable std::array<Shard, kShards> m_shards;
    MetadataInterner m_interner;
};
