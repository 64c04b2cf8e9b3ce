#pragma once
// A WCSServer whose catalog holds small GDAL rasters made by the test, and the calls that answer
// its capabilities and description requests.

#include <gdal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "sources/wcs_server.h"

namespace docs1x {

struct RasterSpec {
    std::string name;
    std::string description;
    int epsg = 4326;
    int width = 20, height = 10, bands = 1;
    GDALDataType type = GDT_Byte;
    double originX = 10, originY = 50, cellX = 0.5, cellY = 0.5;
    bool palette = false;
    bool hasNoData = false;
    double noData = 0;
    // Stored band statistics (minimum, maximum), written for every band when set.
    bool hasStatistics = false;
    double minimum = 0, maximum = 0;
};

// The five coverages of the description tests: geographic, projected with no-data, multi-band,
// paletted, and Float32 with no-data and statistics.
std::vector<RasterSpec> FiveCoverages();

using Config = std::map<std::u16string, std::u16string>;

// A configuration with every service value set, markup characters included.
Config FullConfig();

struct Answer {
    HRESULT hr = E_FAIL;
    std::string bytes;
};

class DocsService {
  public:
    DocsService(const std::vector<RasterSpec>& rasters, const Config& config);
    ~DocsService();
    DocsService(const DocsService&) = delete;
    DocsService& operator=(const DocsService&) = delete;

    WCSServer& Server() { return *m_server; }

    // The operations for the version text given, as the dispatchers call them.
    Answer Capabilities10(const std::u16string& sections);
    Answer Capabilities11(const std::u16string& version, const std::u16string& sections);
    Answer Capabilities11Xml(const std::u16string& version, const std::string& document);
    Answer Describe10(const std::u16string& coverage);
    Answer Describe10Xml(const std::string& document);
    Answer Describe11(const std::u16string& version, const std::u16string& identifiers);
    Answer Describe11Xml(const std::u16string& version, const std::string& document);

    // A whole request through GetData: the response bytes, content type and properties.
    struct Response {
        HRESULT hr = E_FAIL;
        std::string contentType;
        std::string bytes;
        std::string properties;
    };
    Response Request(const std::u16string& query);

  private:
    WCSServer* m_server = nullptr;
    ComPtr<IUnknown> m_owner;
};

// The whole text of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace docs1x
