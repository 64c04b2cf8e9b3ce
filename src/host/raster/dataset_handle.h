#pragma once
// One raster dataset of the host, shared by the rasters made from it: its metadata record and,
// for a pixel array, the in-memory dataset itself. A raster file's GDAL dataset is not held
// here: readers lease one from the process's dataset cache for as long as they read pixels.

#include <gdal_priv.h>

#include <memory>
#include <string>
#include <vector>

#include "host/com/safearray_ptr.h"
#include "host/raster/raster_metadata.h"

struct DatasetHandle {
    // Declared first so it is released after the dataset that reads from it.
    SafeArrayPtr pixels;
    GDALDatasetUniquePtr dataset;  // a pixel array's own dataset; null for a raster file
    // For the metadata store's handles a pointer to the record kept beside the handle, without
    // owning it: whoever keeps the record keeps the handle (or asks the store for the record).
    std::shared_ptr<const RasterMetadata> metadata;
    std::string name;  // path or GDAL dataset name; empty for a pixel array
    bool fileBased = false;

    const RasterMetadata& Metadata() const { return *metadata; }
    // The numbers of every band, 1 to the band count: one list for every dataset of that many
    // bands.
    std::shared_ptr<const std::vector<int>> EveryBand() const;
    // The dataset to read pixels from, valid while keep lives (a lease of the dataset cache for
    // a raster file). The failure is logged.
    HRESULT Open(std::shared_ptr<void>& keep, GDALDataset*& source) const;
};
