#pragma once
// WCSServer: publishes the raster layers of a map service, or the raster datasets of a geodata
// service, as coverages.

#include <unordered_set>
#include <vector>

#include "host/geometry/interfaces.h"
#include "server/wcs_base_server.h"

struct ILayer;
struct IMapServer;

inline constexpr CLSID CLSID_WCSServer = {
    0x35B05DFD, 0xE393, 0x4548, {0x8B, 0x9D, 0x88, 0x29, 0x54, 0x84, 0xAC, 0x76}};

class WCSServer : public WCSBaseServer {
  public:
    explicit WCSServer(IUnknown* outer = nullptr);
    ~WCSServer() override;

    const char* ClassName() const override { return "WCSServer"; }
    HRESULT GetClassId(CLSID* clsid) const override;
    const OLECHAR* ErrorSourceProgId() const override { return u"\"tolvCarto.WCSServer\""; }
    const OLECHAR* ErrorHelpFile() const override { return u"\"Carto.hlp\""; }

    // Walks the map or geodata service into the catalog on the first request (sets the log-code
    // base 15000 for a map service, 91000 for a geodata service), then runs the base operation.
    HRESULT BuildCatalog() override;

    // Spatial reference of the map, given to raster layers that have none.
    ComPtr<ISpatialReference> m_mapSpatialReference;
    // Ids of the members of mosaic layers, which are not published on their own.
    std::unordered_set<LONG> m_mosaicSublayerIds;

  private:
    // The geodata or map walk into the catalog fields.
    HRESULT WalkService(IServerObject* serverObject);
    HRESULT BuildGeoDataCatalog(IUnknown* geoDataServer);
    HRESULT BuildMapCatalog(IMapServer* mapServer);
    HRESULT WalkMapObjects(IUnknown* mapObjects);
    void WalkLayerInfos(IMapServer* mapServer, IUnknown* dataAccess);
    void WalkLayer(ILayer* layer, std::vector<ComPtr<IUnknown>>& walked);
    // The spatial-reference rule and the raster renewal, then AddCoverage.
    void PublishRaster(std::u16string_view name, std::u16string_view description, IUnknown* raster);
};
