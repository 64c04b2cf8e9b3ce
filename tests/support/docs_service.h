#pragma once
// A WCSServer over small GDAL rasters written by the test, asked through GetData as the host
// would: the service behind the capabilities and description tests of every version.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com.h"
#include "sources/wcs_server.h"
#include "support/raster_files.h"

namespace wcstest {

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
