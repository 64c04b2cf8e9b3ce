#include "support/docs_service.h"

#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "host/core/zo_string.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "support/test_env.h"
#include "util/host_object.h"

namespace wcstest {

Response AskServer(WCSBaseServer& server, std::u16string_view request) {
    Response response;
    const std::u16string text(request);
    BSTR contentType = nullptr;
    SAFEARRAY* bytes = nullptr;
    BSTR properties = nullptr;
    response.hr = server.GetDataWithProperties(text.c_str(), &contentType, &bytes, &properties);
    if (contentType != nullptr) response.contentType = Utf16ToUtf8(BstrView(contentType));
    if (properties != nullptr) response.properties = Utf16ToUtf8(BstrView(properties));
    if (bytes != nullptr) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
            response.body.assign(static_cast<const char*>(data), SafeArrayCount(bytes));
            SafeArrayUnaccessData(bytes);
        }
        SafeArrayDestroy(bytes);
    }
    SysFreeString(contentType);
    SysFreeString(properties);
    return response;
}

Response AskServer(WCSBaseServer& server, std::string_view request) {
    return AskServer(server, std::u16string_view(Utf8ToUtf16(request)));
}

void ConstructServer(WCSBaseServer& server, const Config& config) {
    ComPtr<IPropertySet> properties = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : config) {
        zo::BString name(key);
        zo::Variant text(value);
        properties->SetProperty(name.Get(), *text.Get());
    }
    server.Construct(properties.Get());
}

ComPtr<IRaster> OpenRasterFile(const std::filesystem::path& path) {
    ComPtr<IRasterOpener> opener = CreateHostObject<IRasterOpener>(CLSID_RasterOpener);
    zo::BString file(zo::String::FromUtf8(path.string()));
    ComPtr<IRasterDataset> dataset;
    ComPtr<IRaster> raster;
    if (!opener || FAILED(opener->Open(file.Get(), dataset.Out())) || !dataset ||
        FAILED(dataset->CreateDefaultRaster(raster.Out())))
        raster.Reset();
    return raster;
}

DocsService::DocsService(const Config& config, const std::string& dataFolderPrefix)
    : m_dataDir(MakeTempDir(dataFolderPrefix)), m_server(MakeServer<WCSServer>(config, &m_owner)) {}

DocsService::~DocsService() = default;

void DocsService::AddRasters(const std::vector<RasterSpec>& rasters) {
    for (const RasterSpec& spec : rasters) {
        ComPtr<IRaster> raster = OpenRasterFile(WriteRaster(m_dataDir, spec));
        if (raster)
            m_server->AddCoverage(Utf8ToUtf16(spec.name), Utf8ToUtf16(spec.description), raster.Get());
    }
    m_server->m_coverageCount = m_server->m_coverageSources.Count();
}

}  // namespace wcstest
