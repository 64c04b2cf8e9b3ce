#pragma once
// The process's raster metadata: every raster file is read once (again only when its size,
// modification time or inode changed) and its record shared read-only by every catalog of the
// process, so catalogs are built without opening files. Each record has one dataset handle,
// shared in the same way.

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    struct Entry {
        std::shared_ptr<const RasterMetadata> record;  // null when the file cannot be read
        FileIdentity identity;
        std::string failure;  // why, for the log of every later reader
        bool recognised = true;  // false when no raster driver knows the file
        bool transient = false;  // the process ran out of descriptors: read again next time
        std::chrono::steady_clock::time_point checked;
        std::shared_ptr<DatasetHandle> handle;  // over record, made when first asked for
    };
    RasterMetadataStore() = default;
    // folder, when not null, is the listing of the file's folder.
    Entry Read(const std::string& name, const FolderNames* folder = nullptr);
    // handle, when not null, is given the entry's handle as well.
    HRESULT Lookup(const std::string& name, bool listed,
                   std::shared_ptr<const RasterMetadata>& record,
                   std::shared_ptr<DatasetHandle>* handle = nullptr);
    static HRESULT Answer(const std::string& name, Entry& entry, bool listed,
                          std::shared_ptr<const RasterMetadata>& record,
                          std::shared_ptr<DatasetHandle>* handle);

    // The entries in shards by name, each behind a lock of its own: the catalogs of every
    // instance look up every raster at the same time.
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string, Entry> entries;
    };
    static constexpr std::size_t kShards = 64;
    Shard& ShardOf(const std::string& name) const;

    mutable std::array<Shard, kShards> m_shards;
    ReferenceInterner m_references;
};
