#pragma once
// A WCSServer over small GDAL rasters written by the test, asked through GetData as the host
// would, and the golden-file comparison of whole documents.

#include <filesystem>
#include <string>
#include <vector>

#include "support/docs_service.h"
#include "support/golden_file.h"

namespace docs2 {

using wcstest::RasterSpec;

// The fixture rasters of the documents.
RasterSpec GeographicDem();  // EPSG:4326, Int16, no-data -9999, no statistics
RasterSpec ProjectedUtm();   // EPSG:26911, Float32, statistics 0 .. 255
RasterSpec MultiBand();      // EPSG:4326, three Byte bands
RasterSpec Paletted();       // EPSG:4326, one Byte band with a colour table
RasterSpec NoDataFloat();    // EPSG:4326, Float32, no-data 0.5
// A one-band EPSG:4326 raster of cells x cells covering the box west, south, east, north.
RasterSpec BoxRaster(const char* name, double west, double south, double east, double north, int cells);

using Answer = wcstest::Response;
using wcstest::AskServer;
using wcstest::Config;

// Title, abstract, keywords, provider and contact values, OnlineResource.
Config FullConfig();
// FullConfig with the Earth-observation profile on.
Config EarthObservation();

// The rasters' coverages are described as their name and " coverage".
class DocsService : public wcstest::DocsService {
  public:
    // numeric: coverages identified by number; rgb: the service publishes RGB imagery.
    DocsService(const std::vector<RasterSpec>& rasters, const Config& config, bool numeric = true,
                bool rgbImagery = false);
};

// The texts of every element named name in document order ("<name>" or "<name attributes>").
std::vector<std::string> ElementTexts(const std::string& body, const std::string& name);
// The first element's text read as two numbers; NaN for what is missing.
std::pair<double, double> NumberPair(const std::string& body, const std::string& name);
// The values of every attribute named name.
std::vector<std::string> AttributeValues(const std::string& body, const std::string& name);
// Whether text is an NCName of ASCII letters, digits, "_", "." and "-".
bool IsAsciiNcName(const std::string& text);

// Compares text with the golden file tests/golden/v2/<name>; WCS_UPDATE_GOLDEN=1 rewrites it.
inline void ExpectGolden(const std::string& name, const std::string& text) {
    wcstest::ExpectGolden("v2", name, text);
}

}  // namespace docs2
