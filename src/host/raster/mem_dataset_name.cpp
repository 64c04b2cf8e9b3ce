/*
 * Builds the text by which GDAL's MEM driver opens an array already in memory, with the three byte
 * offsets derived from the band count and sample size.
 */
#include "host/raster/mem_dataset_name.h"

#include <cstdio>

std::string FormatMemDatasetName(std::uint64_t address, std::uint32_t width, std::uint32_t height,
                                 int bands, const char* gdalTypeName, int bytesPerSample) {
    char text[256];
    // With width 100, 3 bands and 2 bytes per sample, the offsets are 6, 600 and 2.
    std::snprintf(text, sizeof text,
                  "MEM:::DATAPOINTER=%llu,PIXELS=%u,LINES=%u,BANDS=%d,DATATYPE=%s,PIXELOFFSET=%d,"
                  "LINEOFFSET=%u,"
                  "BANDOFFSET=%d",
                  static_cast<unsigned long long>(address), width, height, bands,
                  gdalTypeName ? gdalTypeName : "", bands * bytesPerSample,
                  width * static_cast<std::uint32_t>(bands * bytesPerSample), bytesPerSample);
    return text;
}
