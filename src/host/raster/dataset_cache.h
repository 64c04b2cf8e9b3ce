#pragma once
// The process's open GDAL datasets of raster files. Rasters hold no dataset of their own: they
// lease one for the time they read pixels, and give it back afterwards. A dataset is leased to
// one holder at a time (GDAL datasets are not thread-safe); idle ones stay open for the next
// reader up to the cache's capacity, the least recently used closing first. A file that changed
// or went away since a dataset was opened is noticed within a few seconds (or at the next
// lease) and its idle datasets are closed, so no descriptor stays on a removed file.

#include <gdal_priv.h>

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "host/com/types.h"
#include "host/raster/raster_metadata.h"

// Opens a path or GDAL dataset name read-only; "MEM:::" names are refused. Failures are logged,
// or given in failure instead when it is not null. When the process (or the system) ran out of
// file descriptors the cache's idle datasets are closed and the open is tried once more; the
// failure then says what ran out. siblings, when not null, are the names of the file's folder
// GDAL finds its side-car files among (GDAL asks the file system for each one without them).
HRESULT OpenGdalDataset(const std::string& name, GDALDatasetUniquePtr& dataset,
                        std::string* failure = nullptr, CSLConstList siblings = nullptr);

// Whether the last open on this thread failed for want of file descriptors.
bool LastOpenOutOfDescriptors();

class DatasetCache;

// One leased dataset; given back to the cache when the lease ends.
class DatasetLease {
  public:
    DatasetLease(DatasetCache& cache, std::string name, GDALDatasetUniquePtr dataset,
                 FileIdentity identity);
    ~DatasetLease();
    DatasetLease(const DatasetLease&) = delete;
    DatasetLease& operator=(const DatasetLease&) = delete;
    GDALDataset& Dataset() const { return *m_dataset; }

  private:
    DatasetCache& m_cache;
    std::string m_name;
    GDALDatasetUniquePtr m_dataset;
    FileIdentity m_identity;
};

class DatasetCache {
  public:
    static constexpr std::size_t kDefaultCapacity = 256;
    // How long a file's identity is trusted before it is checked again.
    static constexpr std::chrono::seconds kRecheckInterval{2};

    // The process's cache (never destroyed: datasets may be in use until the process ends).
    static DatasetCache& Instance();

    // A dataset of name for a reader that expects the raster recorded in expected. A file that
    // changed since then is read again and served only while it still is that raster; otherwise
    // (or when it cannot be opened) the failure is logged and returned.
    HRESULT Lease(const std::string& name, const RasterMetadata& expected,
                  std::shared_ptr<DatasetLease>& lease);

    // Largest number of open datasets kept (leased ones count; at least 1).
    void SetCapacity(std::size_t capacity);
    std::size_t Capacity() const;
    // Open datasets now, leased and idle.
    std::size_t OpenCount() const;
    // Closes every idle dataset.
    void CloseIdle();
    // Closes the idle datasets whose file changed or went away.
    void Sweep();

  private:
    friend class DatasetLease;
    struct Idle {
        std::string name;
        GDALDatasetUniquePtr dataset;
        FileIdentity identity;
        std::chrono::steady_clock::time_point checked;
    };
    DatasetCache() = default;
    void GiveBack(std::string name, GDALDatasetUniquePtr dataset, FileIdentity identity);
    void TrimLocked(std::list<Idle>& closing);
    void StartJanitorLocked();

    mutable std::mutex m_mutex;
    std::list<Idle> m_idle;  // most recently used first
    std::size_t m_leased = 0;
    std::size_t m_capacity = kDefaultCapacity;
    bool m_janitorStarted = false;
};
