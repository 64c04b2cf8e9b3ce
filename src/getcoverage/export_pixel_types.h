#pragma once
// What the in-memory pixel copy needs of a pixel-type code: the GDAL data type name and the
// bytes per pixel, and the MEM dataset name that wraps a pixel-interleaved array.

#include <cstdint>
#include <string>

// "Byte", "UInt16", ... for codes 0..12 (empty for 4, signed 8-bit, and every other code).
std::string PixelTypeGdalName(std::int32_t pixelType);

// Bytes per pixel for codes 0..22; 0 for codes outside the table.
std::int32_t PixelTypeBytes(std::int32_t pixelType);

// "MEM:::DATAPOINTER=...,PIXELS=...,LINES=...,BANDS=...,DATATYPE=...,PIXELOFFSET=...,
// LINEOFFSET=...,BANDOFFSET=..." for a band-interleaved-by-pixel array. Offsets are computed in
// 64 bits; the caller keeps the array size within the export limit.
std::string MemDatasetName(const void* pixels, std::uint32_t width, std::uint32_t height,
                           std::int32_t bands, std::int32_t pixelType);
