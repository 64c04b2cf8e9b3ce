#pragma once
// One open GDAL dataset of a host raster dataset, shared by the rasters made from it. Each
// host dataset object opens its own handle: GDAL datasets are not shared between objects or
// threads.

#include <gdal_priv.h>

#include <memory>
#include <string>

#include "host/com/safearray.h"

struct SafeArrayDeleter {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using SafeArrayOwner = std::unique_ptr<SAFEARRAY, SafeArrayDeleter>;

struct DatasetHandle {
    // Declared first so it is released after the dataset that reads from it.
    SafeArrayOwner pixels;
    GDALDatasetUniquePtr dataset;
    std::string name;  // path or GDAL dataset name; empty for a pixel array
    bool fileBased = false;
};
