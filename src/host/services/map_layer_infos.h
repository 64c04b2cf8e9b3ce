#pragma once
// Layer information of a map service: one entry per layer of the map, at any depth.

#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/services/interfaces.h"

struct MapLayerInfoData {
    LONG id = 0;
    std::u16string name;
    std::u16string description;
    std::u16string type;  // "Raster Layer", "Group Layer", "Mosaic Layer", ...
    std::vector<LONG> subLayerIds;
};

ComPtr<IMapServerInfo> MakeMapServerInfo(std::vector<MapLayerInfoData> layers);
