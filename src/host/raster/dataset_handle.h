#pragma once
// One raster dataset of the host, shared by the rasters made from it: its metadata record and,
// for a pixel array, the in-memory dataset itself. A raster file's GDAL dataset is not held
// here: readers lease one from the process's dataset cache for as long as they read pixels.

#include <gdal_priv.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/com/safearray_ptr.h"
#include "host/raster/raster_metadata.h"

struct RasterViewState;

struct DatasetHandle {
    // Declared first so it is released after the dataset that reads from it.
    SafeArrayPtr pixels;
    GDALDatasetUniquePtr dataset;  // a pixel array's own dataset; null for a raster file
    std::shared_ptr<const RasterMetadata> metadata;
    std::string name;  // path or GDAL dataset name; empty for a pixel array
    bool fileBased = false;

    const RasterMetadata& Metadata() const { return *metadata; }
    // The numbers of every band, and the native view of them: for a named dataset (whose
    // metadata never changes) one object each, shared by all its rasters.
    std::shared_ptr<const std::vector<int>> EveryBand() const;
    std::shared_ptr<const RasterViewState> FullView() const;
    // The dataset to read pixels from, valid while keep lives (a lease of the dataset cache for
    // a raster file). The failure is logged.
    HRESULT Open(std::shared_ptr<void>& keep, GDALDataset*& source) const;

  private:
    void MakeShared() const;
    mutable std::once_flag m_sharedOnce;
    mutable std::shared_ptr<const std::vector<int>> m_everyBand;
    mutable std::shared_ptr<const RasterViewState> m_fullView;
};
