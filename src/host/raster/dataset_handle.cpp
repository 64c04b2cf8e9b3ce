#include "host/raster/dataset_handle.h"

#include <mutex>
#include <numeric>

#include "host/raster/dataset_cache.h"

HRESULT DatasetHandle::Open(std::shared_ptr<void>& keep, GDALDataset*& source) const {
    source = nullptr;
    keep.reset();
    if (dataset) {
        source = dataset.get();
        return S_OK;
    }
    std::shared_ptr<DatasetLease> lease;
    if (HRESULT hr = DatasetCache::Instance().Lease(name, *metadata, lease); FAILED(hr)) return hr;
    source = &lease->Dataset();
    keep = std::move(lease);
    return S_OK;
}

std::shared_ptr<const std::vector<int>> DatasetHandle::EveryBand() const {
    const int count = Metadata().BandCount();
    auto make = [count] {
        auto bands = std::make_shared<std::vector<int>>(static_cast<std::size_t>(count));
        std::iota(bands->begin(), bands->end(), 1);
        return std::shared_ptr<const std::vector<int>>(std::move(bands));
    };
    // Lists up to this many bands are made once and kept for the process's life.
    constexpr int kKept = 256;
    if (count > kKept) return make();
    static std::mutex mutex;
    static auto* kept = new std::vector<std::shared_ptr<const std::vector<int>>>(kKept + 1);
    std::lock_guard lock(mutex);
    auto& list = (*kept)[static_cast<std::size_t>(count)];
    if (!list) list = make();
    return list;
}
