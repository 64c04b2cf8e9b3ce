#pragma once
// An in-memory GDAL dataset over a pixel-interleaved block of pixels.

#include "host/com/com.h"
#include "host/com/safearray_ptr.h"

struct IRasterDataset;

// Opens the block (width x height pixels of bands samples of the pixel type each) as a MEM
// dataset. The dataset owns the block from here on, also when the open fails, so a raster made
// from it never outlives the pixels it reads. E_FAIL for a pixel type without a GDAL name.
HRESULT OpenPixelBlockDataset(SafeArrayPtr pixels, LONG width, LONG height, LONG bands,
                              LONG pixelType, ComPtr<IRasterDataset>* dataset);
