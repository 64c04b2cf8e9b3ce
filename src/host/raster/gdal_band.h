#pragma once
// The host's band object over one band of a dataset (or of its RGB expansion).

#include <memory>

#include "host/com/com.h"
#include "host/raster/dataset_handle.h"
#include "host/raster/interfaces.h"

ComPtr<IRasterBand> MakeGdalBand(std::shared_ptr<DatasetHandle> handle, bool expanded, int number);
