#pragma once
// What a map, geodata or image service is made of, as the host server's configuration describes it.
// The service objects (service_objects.h) are built from these plain descriptions.

#include <filesystem>
#include <string>
#include <utility>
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

// One output band of a processing template: a pixel function of the host over source bands.
struct DerivedBandDefinition {
    // "normalized_difference" ((a - b) / (a + b)) or "band_ratio" (a / b); a zero denominator
    // gives the no-data value.
    std::string function;
    std::vector<int> sources;    // 1-based bands of the service's source, two for both functions
    std::string type = "Float32";  // a GDAL data type name
    double noData = -9999;         // written where a source is no-data or the formula has none
};

// A processing template of an image service: a virtual raster of derived bands.
struct ProcessingTemplateDefinition {
    std::string name;
    std::vector<DerivedBandDefinition> bands;
};

// A named view of an image service. Each part left empty keeps the service's own.
struct ImageViewDefinition {
    std::string name;
    std::vector<double> extent;  // xmin, ymin, xmax, ymax in the service's reference system
    std::vector<int> bands;      // 1-based bands of the service
    std::string processingTemplate;
};

// The time an image service's data carries.
struct ImageTimeDefinition {
    double start = 0;  // OLE Automation dates
    double end = 0;
    double interval = 0;
    int intervalUnits = 0;  // 2 seconds ... 8 years; below 1: from the value format
    std::string valueFormat;
};

// One image of an item catalog: a raster file with its variable and its dimension values.
struct ImageItemDefinition {
    std::filesystem::path path;
    std::string variable;
    // Dimension name and value text: a number, a date text for "StdTime", or "low/high" for a
    // range.
    std::vector<std::pair<std::string, std::string>> dimensions;
};

// Where an image service's item catalog comes from: an existing catalog file, or one made at
// start of a folder's raster files, of listed files, or of the slices of the service's cube.
struct ItemCatalogDefinition {
    std::filesystem::path file;  // an SQLite catalog, opened as it is
    std::filesystem::path folder;
    std::vector<ImageItemDefinition> items;
    bool cubeSlices = false;

    bool IsSet() const { return !file.empty() || !folder.empty() || !items.empty() || cubeSlices; }
};

// An image service: one raster dataset, or a mosaic of files built as a virtual dataset.
struct ImageServiceDefinition {
    std::string name;  // the service name the extension publishes; empty: the configuration name
    std::string description;
    std::filesystem::path path;                   // a GDAL dataset, or
    std::vector<std::filesystem::path> mosaic;    // the member files of a mosaic
    // The service's reference system as "EPSG:n", WKT or PROJ text, assigned to the source;
    // empty: the source's own.
    std::string crs;
    int dataType = 0;  // ImageServiceDataType: 2 elevation
    bool templateCoverages = false;
    std::vector<ProcessingTemplateDefinition> templates;
    bool viewRequired = false;
    std::vector<ImageViewDefinition> views;
    bool refreshPerActivation = false;
    bool hasTime = false;
    ImageTimeDefinition time;
    // A netCDF cube whose variables and dimensions the service publishes; its first variable is
    // the source when path and mosaic are empty.
    std::filesystem::path multidimensional;
    ItemCatalogDefinition catalog;
};

// The output directories a service object reports to its extension.
struct OutputDirectories {
    std::u16string physical;
    std::u16string virtualDirectory;
};
