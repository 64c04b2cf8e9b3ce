#include "host/raster/dataset_cache.h"

#include <cpl_string.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "host/core/resource_state.h"
#include "host/raster/gdal_support.h"
#include "host/raster/thread_config_option.h"

namespace {

thread_local bool t_outOfDescriptors = false;

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// GDAL may report a failed open with another error on top: a descriptor of our own tells.
bool NoDescriptorLeft() {
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) return OutOfDescriptors(errno);
    ::close(probe);
    return false;
}

GDALDataset* OpenOnce(const std::string& name, std::string& reason, bool& exhausted,
                      CSLConstList siblings) {
    // Folders of many thousand files: GDAL would list the whole folder at every open to find
    // side-car files; it looks for each one by name instead.
    ThreadConfigOption noListing("GDAL_DISABLE_READDIR_ON_OPEN", "TRUE");
    GdalErrorCapture capture;
    errno = 0;
    GDALDataset* dataset =
        GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                          nullptr, siblings);
    exhausted = dataset == nullptr && (OutOfDescriptors(errno) || NoDescriptorLeft());
    if (dataset == nullptr) reason = capture.LastError();
    return dataset;
}

}  // namespace

bool LastOpenOutOfDescriptors() { return t_outOfDescriptors; }

HRESULT OpenGdalDataset(const std::string& name, GDALDatasetUniquePtr& dataset,
                        std::string* failure, CSLConstList siblings) {
    dataset.reset();
    t_outOfDescriptors = false;
    auto fail = [&](std::string operation, std::string reason, HRESULT hr) {
        if (failure == nullptr) return LogHostFailure(operation, reason, hr);
        *failure = std::move(reason);
        return hr;
    };
    if (name.empty()) return fail("raster open", "empty name", E_INVALIDARG);
    // MEM dataset names carry raw memory addresses; only the pixel-array path builds those.
    if (STARTS_WITH_CI(name.c_str(), "MEM:::"))
        return fail("raster open", "MEM dataset names are refused", E_INVALIDARG);
    EnsureGdalRegistered();
    std::string reason;
    bool exhausted = false;
    dataset.reset(OpenOnce(name, reason, exhausted, siblings));
    if (!dataset && exhausted) {
        // Descriptors ran out: what the cache keeps idle is given back and the open tried again.
        DatasetCache::Instance().CloseIdle();
        dataset.reset(OpenOnce(name, reason, exhausted, siblings));
    }
    if (!dataset) {
        t_outOfDescriptors = exhausted;
        if (exhausted) {
            NoteDescriptorShortage("raster open");
            reason = "out of file descriptors (" + reason + ")";
        }
        return fail("raster open " + name, reason, E_FAIL);
    }
    return S_OK;
}

DatasetLease::DatasetLease(DatasetCache& cache, std::string name, GDALDatasetUniquePtr dataset,
                           FileIdentity identity)
    : m_cache(cache),
      m_name(std::move(name)),
      m_dataset(std::move(dataset)),
      m_identity(identity) {}

DatasetLease::~DatasetLease() {
    m_cache.GiveBack(std::move(m_name), std::move(m_dataset), m_identity);
}

DatasetCache& DatasetCache::Instance() {
    static DatasetCache* cache = new DatasetCache();
    return *cache;
}

HRESULT DatasetCache::Lease(const std::string& name, const RasterMetadata& expected,
                            std::shared_ptr<DatasetLease>& lease) {
    lease.reset();
    const auto now = std::chrono::steady_clock::now();
    std::list<Idle> closing;  // closed after the lock is released
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (it->name != name) {
                ++it;
                continue;
            }
            if (now - it->checked >= kRecheckInterval) {
                if (IdentityOf(name) != it->identity) {
                    closing.splice(closing.end(), m_idle, it++);
                    continue;
                }
                it->checked = now;
            }
            Idle taken = std::move(*it);
            m_idle.erase(it);
            ++m_leased;
            try {
                lease = std::make_shared<DatasetLease>(*this, std::move(taken.name),
                                                       std::move(taken.dataset), taken.identity);
            } catch (...) {
                --m_leased;
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
    }
    closing.clear();

    const FileIdentity identity = IdentityOf(name);
    GDALDatasetUniquePtr dataset;
    if (HRESULT hr = OpenGdalDataset(name, dataset); FAILED(hr)) return hr;
    if (identity != expected.identity) {
        // Rewritten or replaced since its description was read: served only while it is still
        // the raster its description tells of, never as another image under the old one.
        GdalErrorCapture quiet;
        auto current = ReadRasterMetadata(*dataset, identity);
        if (!current->SameRaster(expected))
            return LogHostFailure("raster open " + name,
                                  "the file changed since its description was read");
    }
    std::lock_guard lock(m_mutex);
    ++m_leased;
    try {
        lease = std::make_shared<DatasetLease>(*this, name, std::move(dataset), identity);
    } catch (...) {
        --m_leased;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void DatasetCache::GiveBack(std::string name, GDALDatasetUniquePtr dataset, FileIdentity identity) {
    std::list<Idle> closing;
    {
        std::lock_guard lock(m_mutex);
        --m_leased;
        if (dataset) {
            try {
                m_idle.push_front(Idle{std::move(name), std::move(dataset), identity,
                                       std::chrono::steady_clock::now()});
            } catch (...) {
                // The dataset closes here when it cannot be kept.
            }
        }
        TrimLocked(closing);
        StartJanitorLocked();
    }
}

void DatasetCache::TrimLocked(std::list<Idle>& closing) {
    while (!m_idle.empty() && m_idle.size() + m_leased > m_capacity)
        closing.splice(closing.begin(), m_idle, std::prev(m_idle.end()));
}

void DatasetCache::StartJanitorLocked() {
    if (m_janitorStarted) return;
    try {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(kRecheckInterval);
                Sweep();
            }
        }).detach();
        m_janitorStarted = true;
    } catch (...) {
        // Without the janitor changed files are still noticed at their next lease.
    }
}

void DatasetCache::SetCapacity(std::size_t capacity) {
    std::list<Idle> closing;
    std::lock_guard lock(m_mutex);
    m_capacity = std::max<std::size_t>(1, capacity);
    TrimLocked(closing);
}

std::size_t DatasetCache::Capacity() const {
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

std::size_t DatasetCache::OpenCount() const {
    std::lock_guard lock(m_mutex);
    return m_idle.size() + m_leased;
}

void DatasetCache::CloseIdle() {
    std::list<Idle> closing;
    std::lock_guard lock(m_mutex);
    closing.swap(m_idle);
}

void DatasetCache::Sweep() {
    std::vector<std::pair<std::string, FileIdentity>> idle;
    {
        std::lock_guard lock(m_mutex);
        for (const Idle& entry : m_idle) idle.emplace_back(entry.name, entry.identity);
    }
    // Files are looked at without the lock, then the datasets that changed are taken out.
    std::vector<std::string> changed;
    for (const auto& [name, identity] : idle)
        if (IdentityOf(name) != identity) changed.push_back(name);
    if (changed.empty()) return;
    std::list<Idle> closing;
    std::lock_guard lock(m_mutex);
    for (auto it = m_idle.begin(); it != m_idle.end();) {
        if (std::find(changed.begin(), changed.end(), it->name) != changed.end())
            closing.splice(closing.end(), m_idle, it++);
        else
            ++it;
    }
}
