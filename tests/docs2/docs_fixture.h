#pragma once
// A WCSServer over small GDAL rasters written by the test, asked through GetData as the host
// would, and the golden-file comparison of whole documents.

#include <gdal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "sources/wcs_server.h"

namespace docs2 {

struct RasterSpec {
    std::string name;
    int epsg = 4326;
    int width = 40, height = 20, bands = 1;
    GDALDataType type = GDT_Byte;
    double originX = 10, originY = 50, cellX = 0.25, cellY = 0.25;
    bool hasNoData = false;
    double noData = 0;
    // Stored band statistics (minimum, maximum) for every band.
    bool hasStatistics = false;
    double minimum = 0, maximum = 0;
    bool palette = false;
};

// The fixture rasters of the documents.
RasterSpec GeographicDem();  // EPSG:4326, Int16, no-data -9999, no statistics
RasterSpec ProjectedUtm();   // EPSG:26911, Float32, statistics 0 .. 255
RasterSpec MultiBand();      // EPSG:4326, three Byte bands
RasterSpec Paletted();       // EPSG:4326, one Byte band with a colour table
RasterSpec NoDataFloat();    // EPSG:4326, Float32, no-data 0.5

std::filesystem::path WriteRaster(const std::filesystem::path& folder, const RasterSpec& spec);

struct Answer {
    HRESULT hr = E_FAIL;
    std::string contentType;
    std::string body;
    std::string properties;
};

using Config = std::map<std::u16string, std::u16string>;

// A KVP query or an XML body, through GetData.
Answer AskServer(WCSBaseServer& server, const std::string& request);

// Title, abstract, keywords, provider and contact values, OnlineResource.
Config FullConfig();

class DocsService {
  public:
    // numeric: coverages identified by number; rgb: the service publishes RGB imagery.
    DocsService(const std::vector<RasterSpec>& rasters, const Config& config, bool numeric = true,
                bool rgbImagery = false);
    ~DocsService();
    DocsService(const DocsService&) = delete;
    DocsService& operator=(const DocsService&) = delete;

    WCSServer& Server() { return *m_server; }
    // A KVP query or an XML body, through GetData.
    Answer Ask(const std::string& request);

  private:
    WCSServer* m_server = nullptr;
    ComPtr<IUnknown> m_owner;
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
void ExpectGolden(const std::string& name, const std::string& text);

}  // namespace docs2
