#pragma once
// A WCSServer over small GDAL rasters written by the test, asked through GetData as the host
// would: the service behind the capabilities and description tests of every version.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com.h"
#include "host/raster/interfaces.h"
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

// Constructs server with config, as the host constructs a service of its configuration.
void ConstructServer(WCSBaseServer& server, const Config& config);

// A new server of the class constructed with config; owner holds it.
template <class Server>
Server* MakeServer(const Config& config, ComPtr<IUnknown>* owner) {
    auto* server = new Server();
    *owner = ComPtr<IUnknown>::Attach(server->NonDelegatingUnknown());
    ConstructServer(*server, config);
    return server;
}

// The raster of a file written by WriteRaster; null when it cannot be opened.
ComPtr<IRaster> OpenRasterFile(const std::filesystem::path& path);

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
    std::filesystem::path m_dataDir;
    ComPtr<IUnknown> m_owner;
    WCSServer* m_server = nullptr;
};

}  // namespace wcstest
