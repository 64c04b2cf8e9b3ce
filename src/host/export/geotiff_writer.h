#pragma once
// GeoTIFF answers written through the driver's Create and a pixel copy instead of its CreateCopy.
// CreateCopy reopens the file it wrote and reads the reference system back from the GeoTIFF keys
// (through PROJ, for every answer) only to see whether anything is missing; writing the same tags
// onto a created dataset gives the same file without that. Sources with anything the created
// dataset would not carry the same way (masks, attribute tables, GCPs, other metadata domains,
// alpha bands, bit depths) are left to CreateCopy.

#include <cpl_string.h>
#include <gdal_priv.h>

#include <string>

// True when Create and the copy below write the file CreateCopy writes for source.
bool CreateWritesTheSameGeoTiff(GDALDataset& source);

// Writes source to path as GeoTIFF with the creation options; freshTarget when nothing can exist
// at path (no quiet delete first). Null when GDAL fails (its error is raised).
GDALDatasetUniquePtr WriteGeoTiff(GDALDriver& driver, const std::string& path, GDALDataset& source,
                                  const CPLStringList& options, bool freshTarget);
