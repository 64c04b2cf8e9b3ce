#pragma once
// Pixel copies for the export writers: a dataset's pixels into another of the same size, band
// count and type in bands of rows, each band of rows written out and dropped from GDAL's block
// cache before the next is read (so the cache never holds the file being written; a GeoTIFF of
// whole-width strips shared by its bands takes them straight through its block writer); and a view's
// pixels read into a memory dataset with one read (so an encoder that reads a scan line at a time
// does not go through the block cache once per line).

#include <gdal_priv.h>

#include <cstddef>

// Copies every pixel of source into target, swath by swath (a tiled target too wide for a
// swath of 64 MiB goes through GDAL's whole-raster copy); false when GDAL fails.
bool CopyPixelsInSwaths(GDALDataset& source, GDALDataset& target);

// A memory dataset with source's pixels, georeferencing, metadata, band descriptions, no-data
// values, colour tables and colour interpretations; null when its pixels would take more than
// maxBytes or GDAL fails.
GDALDatasetUniquePtr ReadIntoMemory(GDALDataset& source, std::size_t maxBytes);
