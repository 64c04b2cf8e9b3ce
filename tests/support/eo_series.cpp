#include "support/eo_series.h"

#include <stdexcept>

#include "support/raster_files.h"

namespace wcstest {

std::vector<ImageItemDefinition> WriteDatedTiles(const std::filesystem::path& folder) {
    std::vector<ImageItemDefinition> items;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            RasterSpec tile;
            tile.name = "landsat_" + std::to_string(row) + "_" + std::to_string(column);
            tile.epsg = 31985;
            tile.width = kTileColumns[column];
            tile.height = kTileRows;
            tile.bands = 3;
            tile.cellX = tile.cellY = kTilesCell;
            tile.originX = kTilesXMin + column * kTileColumns[0] * kTilesCell;
            tile.originY = kTilesYMax - row * kTileRows * kTilesCell;
            ImageItemDefinition item;
            item.path = WriteRaster(folder, tile);
            if (item.path.empty()) throw std::runtime_error("cannot write " + tile.name);
            item.dimensions = {{"StdTime", kTileDates[static_cast<size_t>(row * 2 + column)]}};
            items.push_back(std::move(item));
        }
    return items;
}

}  // namespace wcstest
