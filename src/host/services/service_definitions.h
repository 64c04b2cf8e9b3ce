#pragma once
// What a map or geodata service is made of, as the host server's configuration describes it.
// The service objects (service_objects.h) are built from these plain descriptions.

#include <filesystem>
#include <string>
#include <vector>

enum class LayerKind { Raster, Group, Mosaic, Other };

struct LayerDefinition {
    LayerKind kind = LayerKind::Raster;
    std::string name;
    std::string description;
    std::filesystem::path path;            // Raster: the GDAL dataset
    std::vector<LayerDefinition> members;  // Group: its layers; Mosaic: its member rasters
    std::string typeText;                  // Other: the layer type ("Feature Layer" when empty)
};

// How the catalog walk reaches the layers: through the map object, or through layer
// information plus data access (then the service hands out no map object).
enum class LayerAccess { MapObjects, LayerInfos };

struct MapDefinition {
    std::string name = "Layers";
    std::string description;
    int epsg = 0;  // 0: the map has no spatial reference
    LayerAccess access = LayerAccess::MapObjects;
    std::vector<LayerDefinition> layers;
};

struct GeoDataDefinition {
    std::filesystem::path folder;
};

// The output directories a service object reports to its extension.
struct OutputDirectories {
    std::u16string physical;
    std::u16string virtualDirectory;
};
