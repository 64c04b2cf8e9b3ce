#pragma once
// An answer's image compared with GDAL's own cut or warp of the same source: what the pixel
// tests of every version check.

#include <filesystem>
#include <string>
#include <vector>

#include <gdal_priv.h>

namespace gctest {

// One KVP request, the same cut through gdal_translate and the tolerance of the comparison.
struct PixelCase {
    const char* what;
    std::u16string query;
    std::vector<std::string> gdalOptions;  // the same cut through gdal_translate
    int source;                            // index into the service's rasters
    double tolerance;
};

// Size and band count (fatal when they differ), pixels within tolerance, geotransform and CRS
// of the image against gdal_translate of source with options.
void ExpectSameAsCut(GDALDataset* image, const std::filesystem::path& source,
                     const std::vector<std::string>& options, double tolerance);

// Pixels and CRS of the image against gdalwarp of source into EPSG:3857 over the image's own
// extent and size, nearest neighbour.
void ExpectSameAsMercatorWarp(GDALDataset* image, const std::filesystem::path& source);

}  // namespace gctest
