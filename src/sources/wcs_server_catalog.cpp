// The catalog of WCSServer: the raster datasets of a geodata service, or the raster layers of a
// map service reached through its map objects or through its layer information.

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/log_sink.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/interfaces.h"
#include "host/workspace/interfaces.h"
#include "host/core/wide_compare.h"
#include "server/catalog_log.h"
#include "server/shared_catalog.h"
#include "sources/wcs_server.h"

namespace {

constexpr LONG kGeoDataLogCodeBase = 91000;
constexpr LONG kMapLogCodeBase = 15000;

// A reference counts only when it is present and does not offer IUnknownCoordinateSystem. The null
// test comes first, so a null pointer is never queried.
bool IsUsableReference(ISpatialReference* reference) {
    ComPtr<IUnknownCoordinateSystem> unknown;
    return reference != nullptr && FAILED(QueryInterfaceAs(reference, unknown.Out()));
}

// A new raster over the whole dataset behind a raster, or the raster's equivalent source when
// it has no dataset.
ComPtr<IRaster> RenewRaster(IUnknown* raster) {
    // Stays empty when no route yields a raster; PublishRaster takes an empty result as a reason
    // to skip the layer.
    ComPtr<IRaster> renewed;
    ComPtr<IRasterDatasetAccess> access;
    ComPtr<IRasterDataset> dataset;
    // The dataset route needs the interface, an S_OK answer and a non-null dataset; if one is
    // lacking, the source route below is tried instead.
    if (SUCCEEDED(QueryInterfaceAs(raster, access.Out())) && access && access->get_RasterDataset(dataset.Out()) == S_OK &&
        dataset) {
        if (auto full = dataset.As<IRasterDataset2>()) {
            full->CreateFullRaster(renewed.Out());
        } else {
            dataset->CreateDefaultRaster(renewed.Out());
        }
        // Once a dataset is found its result is final: if the creation call leaves renewed empty,
        // the source route is not tried.
        return renewed;
    }
    ComPtr<IRasterSourceAccess> sourceAccess;
    if (SUCCEEDED(QueryInterfaceAs(raster, sourceAccess.Out())) && sourceAccess) sourceAccess->get_Source(renewed.Out());
    return renewed;
}

}  // namespace

HRESULT WCSServer::BuildCatalog() {
    // A filled catalog is kept, so repeated calls cost nothing. A count of 0 does not end the call
    // here, so an empty service gets past this test again.
    if (m_coverageCount > 0) return S_OK;
    // E_PENDING is the answer both without a helper and when the helper succeeds but hands out no
    // server object.
    if (!m_serverObjectHelper) return E_PENDING;
    ComPtr<IServerObject> serverObject;
    HRESULT hr = m_serverObjectHelper->get_ServerObject(serverObject.Out());
    if (FAILED(hr)) return hr;
    if (!serverObject) return E_PENDING;
    m_serverObject = serverObject;

    // A service that rebuilds its catalog at every activation keeps its own.
    const ComPtr<IUnknown> key =
        m_refreshPerActivation == VARIANT_FALSE ? ServiceKeyOf(serverObject.Get()) : ComPtr<IUnknown>();
    // The lambda captures the local serverObject by reference, so it may run only during this call
    // and must not be stored.
    hr = BuildSharedCatalog(*this, key.Get(), [&] { return WalkService(serverObject.Get()); });
    if (FAILED(hr)) return hr;
    return WCSBaseServer::BuildCatalog();
}

// Tests for a geodata service first, so an object that offers both interfaces is walked as
// geodata. The coverage count is written only after a successful walk; a failed walk leaves it as
// it was.
HRESULT WCSServer::WalkService(IServerObject* serverObject) {
    ComPtr<IServerObject> service(serverObject);
    HRESULT hr = S_OK;
    if (auto geoData = service.As<IGeoDataServer>()) {
        hr = BuildGeoDataCatalog(geoData.Get());
    } else if (auto mapServer = service.As<IMapServer>()) {
        hr = BuildMapCatalog(mapServer.Get());
    } else {
        m_logCodeBase = kMapLogCodeBase;
        hr = E_PENDING;
    }
    if (FAILED(hr)) return hr;
    m_coverageCount = m_coverageSources.Count();
    return S_OK;
}

HRESULT WCSServer::BuildGeoDataCatalog(IUnknown* geoDataServer) {
    m_logCodeBase = kGeoDataLogCodeBase;
    ComPtr<IGeoDataServer> geoData;
    // The query result is not tested because WalkService has already obtained this interface from
    // the same object. Another caller must also pass an object that supports it.
    QueryInterfaceAs(geoDataServer, geoData.Out());
    ComPtr<IWorkspace> workspace;
    HRESULT hr = geoData->get_Workspace(workspace.Out());
    if (FAILED(hr)) return hr;
    if (!workspace) return E_FAIL;
    m_serviceName.Assign(u"WCS");
    m_serviceDescription.Assign(u"WCS");
    // Raster files are added before mosaic definitions. A type whose enumeration fails is skipped,
    // so the other type is still published.
    for (LONG type : {LONG{DT_RasterFile}, LONG{DT_MosaicDefinition}}) {
        ComPtr<IEnumDataset> datasets;
        if (FAILED(workspace->get_Datasets(type, datasets.Out())) || !datasets) continue;
        datasets->Reset();
        ComPtr<IDataset> dataset;
        while (datasets->Next(dataset.Out()) == S_OK && dataset) AddDatasetCoverage(dataset.Get());
    }
    LogCatalogMessage(*this, CatalogMessage::OnGeoDataServer, kLogLevelInfo);
    return S_OK;
}

// The default map name is read first because it serves twice: as the service name, and as the
// argument by which the walks ask for the map, the server information and the data sources. Map
// objects are preferred to layer information; with neither interface the catalog stays empty and
// the call still succeeds.
HRESULT WCSServer::BuildMapCatalog(IMapServer* mapServer) {
    m_logCodeBase = kMapLogCodeBase;
    mapServer->get_DefaultMapName(m_serviceName.Out());
    ComPtr<IMapServer> service(mapServer);
    if (auto mapObjects = service.As<IMapServerObjects>()) {
        HRESULT hr = WalkMapObjects(mapObjects.Get());
        if (FAILED(hr)) return hr;
    } else if (auto dataAccess = service.As<IMapServerDataAccess>()) {
        WalkLayerInfos(mapServer, dataAccess.Get());
    }
    LogCatalogMessage(*this, CatalogMessage::OnMapServer, kLogLevelInfo);
    return S_OK;
}

HRESULT WCSServer::WalkMapObjects(IUnknown* mapObjectsUnknown) {
    ComPtr<IMapServerObjects> mapObjects;
    QueryInterfaceAs(mapObjectsUnknown, mapObjects.Out());
    ComPtr<IMap> map;
    HRESULT hr = mapObjects->get_Map(m_serviceName.Get(), map.Out());
    if (FAILED(hr)) return hr;
    if (!map) return E_FAIL;
    map->get_Description(m_serviceDescription.Out());
    // Has to be set before the layers are walked, since PublishRaster falls back on it for rasters
    // without a usable reference.
    map->get_SpatialReference(m_mapSpatialReference.Out());
    ComPtr<IEnumLayer> layers;
    if (FAILED(map->get_Layers(GUID_LayerKindAll, VARIANT_TRUE, layers.Out())) || !layers) return S_OK;
    layers->Reset();
    // The enumeration may hand out a group's members as well as the group; each layer is
    // published once.
    std::vector<ComPtr<IUnknown>> walked;
    ComPtr<ILayer> layer;
    while (layers->Next(layer.Out()) == S_OK && layer) WalkLayer(layer.Get(), walked);
    return S_OK;
}

// Walks depth first: a group hands its members to this same method, and a raster layer ends in
// PublishRaster. Layers of other kinds are recorded as walked and then ignored.
void WCSServer::WalkLayer(ILayer* layer, std::vector<ComPtr<IUnknown>>& walked) {
    // COM identity: the IUnknown of an object is the same whichever interface it is asked from.
    // The walked layers stay referenced so that no address is reused during the walk.
    ComPtr<IUnknown> identity;
    layer->QueryInterface(IUnknown::Iid, identity.OutVoid());
    // If the enumeration gives group G and then its members A and B, the visit to G already walks
    // A and B, and their later turns end here.
    if (std::find(walked.begin(), walked.end(), identity) != walked.end()) return;
    walked.push_back(identity);

    ComPtr<ILayer> held(layer);
    if (auto group = held.As<ICompositeLayer>()) {
        // Starts at 0, so the loop does not run if get_Count fails without writing a value.
        LONG count = 0;
        group->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<ILayer> member;
            if (SUCCEEDED(group->get_Layer(i, member.Out())) && member) {
                WalkLayer(member.Get(), walked);
            }
        }
        // A group is never published itself, only through its members.
        return;
    }
    auto rasterLayer = held.As<IRasterLayer>();
    if (!rasterLayer) return;
    ComPtr<IRaster> raster;
    if (FAILED(rasterLayer->get_Raster(raster.Out())) || !raster) return;
    zo::BString name;
    layer->get_Name(name.Out());
    zo::BString description;
    // The description is optional: a layer without this interface is published with an empty one.
    if (auto general = held.As<ILayerGeneralProperties>()) general->get_LayerDescription(description.Out());
    PublishRaster(name.View(), description.View(), raster.Get());
}

// Takes two passes over the same list. The first collects the sublayer ids of all mosaic layers,
// the second publishes the rest; in a single pass a member listed before its mosaic would slip
// through. For a mosaic 0 with sublayers 1, 2 and 3, the set holds 1, 2 and 3, and only 0 is
// considered for publishing.
void WCSServer::WalkLayerInfos(IMapServer* mapServer, IUnknown* dataAccessUnknown) {
    ComPtr<IMapServerDataAccess> dataAccess;
    QueryInterfaceAs(dataAccessUnknown, dataAccess.Out());
    ComPtr<IMapServerInfo> info;
    ComPtr<IMapLayerInfos> infos;
    LONG count = 0;
    if (FAILED(mapServer->GetServerInfo(m_serviceName.Get(), info.Out())) || !info ||
        FAILED(info->get_MapLayerInfos(infos.Out())) || !infos || FAILED(infos->get_Count(&count)))
        return;

    for (LONG i = 0; i < count; ++i) {
        ComPtr<IMapLayerInfo> layerInfo;
        zo::BString type;
        if (FAILED(infos->get_Element(i, layerInfo.Out())) || !layerInfo) continue;
        layerInfo->get_Type(type.Out());
        if (!EqualsIgnoreAsciiCase(type.View(), u"Mosaic Layer")) continue;
        ComPtr<ILongList> members;
        LONG memberCount = 0;
        if (FAILED(layerInfo->get_SubLayers(members.Out())) || !members) continue;
        members->get_Count(&memberCount);
        for (LONG m = 0; m < memberCount; ++m) {
            LONG id = 0;
            if (SUCCEEDED(members->get_Element(m, &id))) m_mosaicSublayerIds.insert(id);
        }
    }

    for (LONG i = 0; i < count; ++i) {
        ComPtr<IMapLayerInfo> layerInfo;
        LONG id = 0;
        // An entry that cannot be read, or has no id, is passed over without ending the walk.
        if (FAILED(infos->get_Element(i, layerInfo.Out())) || !layerInfo || FAILED(layerInfo->get_ID(&id))) continue;
        if (m_mosaicSublayerIds.count(id) != 0) continue;
        ComPtr<IUnknown> data;
        if (FAILED(dataAccess->GetDataSource(m_serviceName.Get(), id, data.Out())) || !data) continue;
        ComPtr<IRaster> raster = data.As<IRaster>();
        ComPtr<IRasterDatasetAccess> access = data.As<IRasterDatasetAccess>();
        // PublishRaster needs dataset access as well, so data that is not both a raster and backed
        // by that interface is dropped before its texts are read.
        if (!raster || !access) continue;
        zo::BString name;
        zo::BString description;
        layerInfo->get_Name(name.Out());
        layerInfo->get_Description(description.Out());
        PublishRaster(name.View(), description.View(), raster.Get());
    }
}

void WCSServer::PublishRaster(std::u16string_view name, std::u16string_view description, IUnknown* raster) {
    ComPtr<IRasterDatasetAccess> access;
    ComPtr<IRasterProps> props;
    if (FAILED(QueryInterfaceAs(raster, access.Out())) || !access) return;
    if (FAILED(QueryInterfaceAs(raster, props.Out())) || !props) return;
    ComPtr<ISpatialReference> reference;
    props->get_SpatialReference(reference.Out());
    // The raster's own reference wins; the map's replaces it only when the raster's is missing or
    // unknown.
    if (!IsUsableReference(reference.Get())) reference = m_mapSpatialReference;
    // The second test is needed because the map's reference may itself be missing or unknown. Such
    // a layer is logged by name and left out.
    if (!IsUsableReference(reference.Get())) {
        LogCatalogMessage(*this, CatalogMessage::LayerWithoutCrs, kLogLevelInfo, name);
        return;
    }
    ComPtr<IRaster> renewed = RenewRaster(raster);
    if (!renewed) return;
    // The renewed raster is a different object from the one examined above, so the reference
    // chosen here, possibly the map's, has to be put on it before it enters the catalog.
    if (auto renewedProps = renewed.As<IRasterProps>()) renewedProps->put_SpatialReference(reference.Get());
    AddCoverage(name, description, renewed.Get());
}
