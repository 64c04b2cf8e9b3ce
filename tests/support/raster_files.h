#pragma once
// Small GeoTIFF files written by the tests: the rasters every service fixture serves.

#include <gdal.h>

#include <filesystem>
#include <string>

namespace wcstest {

// The value of pixel (band, row, column); it differs between neighbours, so that shifted or
// swapped cuts show.
using PixelValue = double (*)(int band, int row, int col);

// (band * 11 + row * 7 + col * 3) % 200: the values of the description tests' rasters.
double DescriptionPixel(int band, int row, int col);

struct RasterSpec {
    std::string name;
    std::string description = {};
    int epsg = 4326;
    int width = 40, height = 20, bands = 1;
    GDALDataType type = GDT_Byte;
    double originX = 10, originY = 50, cellX = 0.25, cellY = 0.25;
    // A colour table on every band.
    bool palette = false;
    bool hasNoData = false;
    double noData = 0;
    // Stored band statistics (minimum, maximum), written for every band when set.
    bool hasStatistics = false;
    double minimum = 0, maximum = 0;
    // The reference system as WKT in place of the EPSG code, when not empty.
    std::string wkt = {};
    // The rotation terms of the geotransform (GDAL's row and column rotation).
    double rotationX = 0, rotationY = 0;
    PixelValue pixel = DescriptionPixel;
};

// The raster as a GeoTIFF in folder, named after the raster; empty when it cannot be written.
std::filesystem::path WriteRaster(const std::filesystem::path& folder, const RasterSpec& spec);

}  // namespace wcstest
