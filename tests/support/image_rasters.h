#pragma once
// Small real rasters for image-service tests: a four-band scene in UTM 33N, its quarters as
// tiles of a mosaic, and an elevation raster with no-data.

#include <gdal.h>

#include <filesystem>

namespace wcstest {

// The scene: kSceneWidth x kSceneHeight cells of kSceneCell metres, upper left corner at
// (kSceneX0, kSceneY0) in EPSG:32633.
inline constexpr int kSceneWidth = 40;
inline constexpr int kSceneHeight = 30;
inline constexpr double kSceneX0 = 500000;
inline constexpr double kSceneY0 = 5500000;
inline constexpr double kSceneCell = 30;

// Band b (1-based) of the scene at column x, row y, before the two special columns below.
GByte SceneValue(int band, int x, int y);

// A four-band Byte GeoTIFF (GDAL makes band 4 its alpha band) with the band descriptions B1 to
// B4. Band 4 equals band 3 in column 0, and both are 0 in column 1, so ratios and differences
// meet their special cases there.
void MakeScene(const std::filesystem::path& file);

// The quarter of the scene file starting at column x0, row y0 as a file of its own.
void MakeSceneTile(const std::filesystem::path& scene, const std::filesystem::path& tile, int x0, int y0);

// A one-band Int16 elevation raster in EPSG:4326 of 8 x 6 cells of 0.01 degrees, upper left
// corner at (6, 50), with no-data -32768 in its first cell.
void MakeElevationRaster(const std::filesystem::path& file);

}  // namespace wcstest
