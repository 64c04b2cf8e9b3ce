#pragma once
// What the in-memory pixel copy needs of a pixel-type code: the GDAL data type name and the
// bytes per pixel (the MEM dataset name itself is host/raster/mem_dataset_name.h).

#include <cstdint>
#include <string>

// "Byte", "UInt16", ... for codes 0..12 (empty for 4, signed 8-bit, and every other code).
std::string PixelTypeGdalName(std::int32_t pixelType);

// Bytes per pixel for codes 0..22; 0 for codes outside the table.
std::int32_t PixelTypeBytes(std::int32_t pixelType);
