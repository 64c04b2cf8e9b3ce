#pragma once
// Rasters of the layers of a map service, opened through the host's raster opener.

#include <filesystem>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/raster/interfaces.h"

// The default raster of the dataset at path; null (and a log entry naming the path) when it
// cannot be opened.
ComPtr<IRaster> OpenLayerRaster(const std::filesystem::path& path);

// A mosaic of member rasters: a virtual dataset over the members, kept in GDAL's in-memory file
// system for the life of the object.
class MosaicSource {
public:
    MosaicSource() = default;
    MosaicSource(const MosaicSource&) = delete;
    MosaicSource& operator=(const MosaicSource&) = delete;
    ~MosaicSource();

    // Builds the mosaic and opens its raster; null (and a log entry) when no member can be
    // used. Members that cannot be opened are logged and left out.
    ComPtr<IRaster> Build(const std::string& layerName, const std::vector<std::filesystem::path>& members);

private:
    std::string m_fileName;
};
