#pragma once
// A time series of scenes for the EO coverage-set tests: the sample Landsat scene's four tiles
// with acquisition dates (the dated cube is in md_cube.h).

#include <filesystem>
#include <string>
#include <vector>

#include "host/services/service_definitions.h"

namespace wcstest {

// The tiles' grid: UTM 25S (EPSG:31985), 28.5 m cells, two rows and two columns of tiles.
inline constexpr double kTilesXMin = 288776.25, kTilesYMax = 9120760.75, kTilesCell = 28.5;
inline constexpr int kTileColumns[2] = {174, 175}, kTileRows = 176;
inline constexpr double kTilesXMax = kTilesXMin + (174 + 175) * kTilesCell;
inline constexpr double kTilesYMin = kTilesYMax - 2 * kTileRows * kTilesCell;

// The acquisition dates of landsat_0_0, landsat_0_1, landsat_1_0 and landsat_1_1, 16 days apart.
inline const std::vector<std::string> kTileDates = {"2001-03-04T12:30:00Z", "2001-03-20T12:30:00Z",
                                                    "2001-04-05T12:30:00Z", "2001-04-21T12:30:00Z"};

// Writes the four tiles (landsat_R_C.tif, three Byte bands) into folder and returns them as
// catalog items, each with its date as "StdTime", in the order of kTileDates.
std::vector<ImageItemDefinition> WriteDatedTiles(const std::filesystem::path& folder);

}  // namespace wcstest
