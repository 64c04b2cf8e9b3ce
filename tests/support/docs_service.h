#pragma once
// A WCSServer over small GDAL rasters written by the test, asked through GetData as the host
// would: the service behind the capabilities and description tests of every version.

#include <gdal.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com.h"
#include "sources/wcs_server.h"

namespace wcstest {

struct RasterSpec {
    std::string name;
    std::string description;
    int epsg = 4326;
    int width = 40, height = 20, bands = 1;
    GDALDataType type = GDT_Byte;
    double originX = 10, originY = 50, cellX = 0.25, cellY = 0.25;
    // A colour table on every band.
    bool palette = false;
    bool hasNoData = false;
    double noData = 0;
    // Stored band statistics (minimum, maximum), written for every band when set.
    bool hasStatistics = false;
    double minimum = 0, maximum = 0;
};

// The raster as a GeoTIFF in folder, named after the raster; empty when it cannot be written.
std::filesystem::path WriteRaster(const std::filesystem::path& folder, const RasterSpec& spec);

using Config = std::map<std::u16string, std::u16string>;

// What GetData answered.
struct Response {
    HRESULT hr = E_FAIL;
    std::string contentType;
    std::string body;
    std::string properties;
};

// A KVP query or an XML body (UTF-8 or UTF-16), through GetData.
Response AskServer(WCSBaseServer& server, std::u16string_view request);
Response AskServer(WCSBaseServer& server, std::string_view request);

class DocsService {
  public:
    // A service constructed with config; dataFolderPrefix names its temporary raster folder.
    DocsService(const Config& config, const std::string& dataFolderPrefix);
    ~DocsService();
    DocsService(const DocsService&) = delete;
    DocsService& operator=(const DocsService&) = delete;

    WCSServer& Server() { return *m_server; }

    // Writes each raster and adds it as a coverage with its name and description.
    void AddRasters(const std::vector<RasterSpec>& rasters);

    Response Ask(std::u16string_view request) { return AskServer(*m_server, request); }
    Response Ask(std::string_view request) { return AskServer(*m_server, request); }

  private:
    WCSServer* m_server = nullptr;
    ComPtr<IUnknown> m_owner;
    std::filesystem::path m_dataDir;
};

}  // namespace wcstest
