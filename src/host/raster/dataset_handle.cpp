#include "host/raster/dataset_handle.h"

#include <numeric>

#include "host/raster/dataset_cache.h"
#include "host/raster/raster_view.h"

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
    if (dataset) {
        // A pixel array's metadata may still change (its georeference is put later).
        auto bands = std::make_shared<std::vector<int>>(Metadata().BandCount());
        std::iota(bands->begin(), bands->end(), 1);
        return bands;
    }
    MakeShared();
    return m_everyBand;
}

std::shared_ptr<const RasterViewState> DatasetHandle::FullView() const {
    if (dataset)
        return std::make_shared<const RasterViewState>(NativeViewState(Metadata(), *EveryBand()));
    MakeShared();
    return m_fullView;
}

void DatasetHandle::MakeShared() const {
    std::call_once(m_sharedOnce, [this] {
        auto bands = std::make_shared<std::vector<int>>(Metadata().BandCount());
        std::iota(bands->begin(), bands->end(), 1);
        m_fullView = std::make_shared<const RasterViewState>(NativeViewState(Metadata(), *bands));
        m_everyBand = std::move(bands);
    });
}
