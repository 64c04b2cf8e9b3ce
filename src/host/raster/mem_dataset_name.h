#pragma once
// The text of a GDAL MEM dataset name over a pixel-interleaved array.

#include <cstdint>
#include <string>

// "MEM:::DATAPOINTER=%llu,PIXELS=%u,LINES=%u,BANDS=%d,DATATYPE=%s,PIXELOFFSET=%d,LINEOFFSET=%u,
// BANDOFFSET=%d" with bands x bytesPerSample, width x bands x bytesPerSample and bytesPerSample.
std::string FormatMemDatasetName(std::uint64_t address, std::uint32_t width, std::uint32_t height,
                                 int bands, const char* gdalTypeName, int bytesPerSample);
