/*
 * Builds a map service's COM object from a plain MapDefinition. The MapContent constructor walks
 * the layer definitions once, opens their rasters and fills the stores the service answers from:
 * layer objects, layer informations and rasters by id. MapServerObject then makes its map object
 * and its server information from that content, and its map methods only read what was built. A
 * layer whose raster cannot be opened drops out during the walk, so it appears in none of the
 * stores. CreateMapServerObject is the entry point.
 */
#include <map>
#include <memory>
#include <utility>

#include "host/com/com_guard.h"
#include "host/core/zo_string.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/interfaces.h"
#include "host/services/map_layer_infos.h"
#include "host/services/map_layers.h"
#include "host/services/raster_sources.h"
#include "host/services/server_object_base.h"
#include "host/services/service_log.h"
#include "host/services/service_objects.h"

namespace {

// Definition texts are UTF-8, while the names and descriptions handed out through COM are UTF-16.
std::u16string Wide(const std::string& text) { return zo::String::FromUtf8(text); }

// The layers of a map in the two shapes the catalog walk reads: the layer objects of the map
// (top level; groups hold their members) and one layer information per layer at any depth,
// with the layers' data sources by id. Layer ids are given in depth-first order from 0.
class MapContent {
public:
    explicit MapContent(const MapDefinition& map) {
        // A layer that is left out takes no id. For raster A, group G holding B and C, and raster
        // D the ids are 0, 1, 2, 3 and 4; if B cannot be opened, C becomes 2, D becomes 3 and G's
        // subLayerIds is {2}.
        for (const auto& layer : map.layers)
            if (auto made = AddLayer(layer)) m_topLayers.push_back(std::move(made));
    }

    const std::vector<ComPtr<ILayer>>& TopLayers() const { return m_topLayers; }
    const std::vector<MapLayerInfoData>& Infos() const { return m_infos; }
    // The pointer is borrowed from m_rasters, so a caller that hands it on must take its own
    // reference. Null stands for an unknown id as well as for a layer without a raster, such as a
    // group.
    IRaster* DataSource(LONG id) const {
        auto found = m_rasters.find(id);
        return found == m_rasters.end() ? nullptr : found->second.Get();
    }

private:
    // The layer object, or null when the layer is left out (its raster cannot be opened).
    ComPtr<ILayer> AddLayer(const LayerDefinition& layer) {
        const std::u16string name = Wide(layer.name);
        const std::u16string description = Wide(layer.description);
        switch (layer.kind) {
            case LayerKind::Raster: {
                ComPtr<IRaster> raster = OpenLayerRaster(layer.path);
                // Leaving before AddInfo keeps the failed layer from using up an id.
                if (!raster) return {};
                AddInfo(name, description, u"Raster Layer", {}, raster);
                return MakeRasterLayer(name, description, raster.Get());
            }
            case LayerKind::Group: {
                // The group's information goes in before its members so that its id precedes
                // theirs. It is kept as an index, not a reference, because the recursive AddLayer
                // calls append to m_infos and may move its elements.
                const std::size_t infoIndex = AddInfo(name, description, u"Group Layer", {}, {});
                std::vector<ComPtr<ILayer>> members;
                std::vector<LONG> memberIds;
                for (const auto& member : layer.members) {
                    // Read before the recursive call, because a nested group moves NextId on by
                    // its own members too. If the member is left out, nothing was appended and the
                    // next member gets this same id.
                    const LONG memberId = NextId();
                    if (auto made = AddLayer(member)) {
                        members.push_back(std::move(made));
                        memberIds.push_back(memberId);
                    }
                }
                m_infos[infoIndex].subLayerIds = std::move(memberIds);
                // A group whose members were all left out still stays in the map, with an empty
                // member list.
                return MakeGroupLayer(name, description, std::move(members));
            }
            case LayerKind::Mosaic: {
                std::vector<std::filesystem::path> paths;
                for (const auto& member : layer.members) paths.push_back(member.path);
                auto source = std::make_unique<MosaicSource>();
                ComPtr<IRaster> mosaic = source->Build(layer.name, paths);
                if (!mosaic) return {};
                // From here the source lives as long as the content. Its destructor removes the
                // virtual file behind the mosaic raster, so it must not end with this scope.
                m_mosaics.push_back(std::move(source));
                const std::size_t infoIndex = AddInfo(name, description, u"Mosaic Layer", {}, mosaic);
                std::vector<LONG> memberIds;
                for (const auto& member : layer.members) {
                    // Each member is opened again on its own so that GetDataSource can return it
                    // by its id. Members get a layer information and a raster but no layer object;
                    // in the layer objects the mosaic is a single raster layer.
                    ComPtr<IRaster> raster = OpenLayerRaster(member.path);
                    if (!raster) continue;
                    memberIds.push_back(NextId());
                    AddInfo(Wide(member.name), Wide(member.description), u"Raster Layer", {}, raster);
                }
                m_infos[infoIndex].subLayerIds = std::move(memberIds);
                return MakeRasterLayer(name, description, mosaic.Get());
            }
            case LayerKind::Other:
                AddInfo(name, description, layer.typeText.empty() ? u"Feature Layer" : Wide(layer.typeText), {}, {});
                return MakeOtherLayer(name, description);
        }
        // Each case above returns, so only a kind outside the enumeration gets here, and it is
        // left out like an unreadable layer.
        return {};
    }

    // An id equals the layer's index in m_infos. This holds because entries are only appended, so
    // nothing may be removed from or reordered in m_infos.
    LONG NextId() const { return static_cast<LONG>(m_infos.size()); }

    std::size_t AddInfo(std::u16string name, std::u16string description, std::u16string type,
                        std::vector<LONG> subLayers, ComPtr<IRaster> raster) {
        // Taken before the push, which changes what NextId returns.
        const LONG id = NextId();
        m_infos.push_back({id, std::move(name), std::move(description), std::move(type), std::move(subLayers)});
        // Only layers with a raster enter the map, which lets DataSource answer null for the
        // others.
        if (raster) m_rasters.emplace(id, std::move(raster));
        return m_infos.size() - 1;
    }

    // Declared first so that the mosaic files outlive the rasters opened on them.
    std::vector<std::unique_ptr<MosaicSource>> m_mosaics;
    std::vector<ComPtr<ILayer>> m_topLayers;
    std::vector<MapLayerInfoData> m_infos;
    std::map<LONG, ComPtr<IRaster>> m_rasters;
};

// The map object keeps its own list of layer pointers, sharing the layer objects with MapContent.
class MapObject : public ComObject<IMap> {
public:
    MapObject(std::u16string description, ComPtr<ISpatialReference> reference, std::vector<ComPtr<ILayer>> layers)
        : m_description(std::move(description)), m_reference(std::move(reference)), m_layers(std::move(layers)) {}

    HRESULT get_Description(BSTR* description) override {
        if (description == nullptr) return E_POINTER;
        *description = SysAllocStringView(m_description);
        return *description ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        if (reference == nullptr) return E_POINTER;
        m_reference.CopyTo(reference);
        // S_FALSE tells a map without a spatial reference apart from a failure; SUCCEEDED alone
        // does not show that there is one.
        return m_reference ? S_OK : S_FALSE;
    }
    // Every kind asked for yields the top-level layers; the walk descends into groups itself,
    // so a group's members are never listed twice.
    HRESULT get_Layers(REFGUID layerKind, VARIANT_BOOL recursive, IEnumLayer** layers) override {
        if (layers == nullptr) return E_POINTER;
        *layers = nullptr;
        // The enumerator gets its own copy of the list. A kind other than GUID_LayerKindAll gives
        // an enumerator over no layers, still with S_OK.
        auto enumerator = MakeLayerEnumerator(layerKind == GUID_LayerKindAll ? m_layers : std::vector<ComPtr<ILayer>>{});
        if (!enumerator) return E_OUTOFMEMORY;
        *layers = enumerator.Detach();
        return S_OK;
    }

private:
    std::u16string m_description;
    ComPtr<ISpatialReference> m_reference;
    std::vector<ComPtr<ILayer>> m_layers;
};

// Null both for a map without a reference (epsg 0 or below) and after a logged failure; in either
// case the map is still built.
ComPtr<ISpatialReference> MapReference(int epsg) {
    if (epsg <= 0) return {};
    ComPtr<ISpatialReferenceFactory> factory;
    ComPtr<ISpatialReference> reference;
    if (FAILED(ZoCreateInstance(CLSID_SpatialReferenceEnvironment, ISpatialReferenceFactory::Iid, factory.OutVoid())) ||
        FAILED(factory->CreateSpatialReference(epsg, reference.Out()))) {
        LogServiceProblem("the map's spatial reference EPSG:" + std::to_string(epsg) + " is unknown");
        return {};
    }
    return reference;
}

using MapServerBase = ServerObjectBase<IMapServer, IMapServerDataAccess>;

// IMapServerObjects is answered only when the service hands out its map object.
class MapServerObject : public MapServerBase, public IMapServerObjects {
public:
    MapServerObject(std::u16string_view configurationName, const MapDefinition& map, const OutputDirectories& output)
        : MapServerBase(configurationName, u"MapServer", output),
          m_mapName(Wide(map.name)),
          m_handsOutMap(map.access == LayerAccess::MapObjects),
          m_content(map) {
        // The map object is made whatever the access setting is; m_handsOutMap decides only
        // whether QueryExtra reveals it. If making it or the server information fails, the
        // constructor still finishes and the getters return E_OUTOFMEMORY.
        m_map = MakeComInterface<IMap, MapObject>(Wide(map.description), MapReference(map.epsg), m_content.TopLayers());
        m_serverInfo = MakeMapServerInfo(m_content.Infos());
    }

    // IMapServerObjects is a second base beside MapServerBase, so the IUnknown methods are
    // forwarded to one implementation and the object has a single reference count.
    HRESULT QueryInterface(REFIID riid, void** object) override { return MapServerBase::QueryInterface(riid, object); }
    ULONG AddRef() override { return MapServerBase::AddRef(); }
    ULONG Release() override { return MapServerBase::Release(); }

    // --- IMapServer
    HRESULT get_DefaultMapName(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = SysAllocStringView(m_mapName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetServerInfo(BSTR mapName, IMapServerInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        // The name must match exactly, including case: for a map named "Layers", "layers" gives
        // E_INVALIDARG.
        if (BstrView(mapName) != m_mapName) return E_INVALIDARG;
        if (!m_serverInfo) return E_OUTOFMEMORY;
        return m_serverInfo.CopyTo(info);
    }

    // --- IMapServerObjects
    HRESULT get_Map(BSTR mapName, IMap** map) override {
        if (map == nullptr) return E_POINTER;
        *map = nullptr;
        if (BstrView(mapName) != m_mapName) return E_INVALIDARG;
        if (!m_map) return E_OUTOFMEMORY;
        return m_map.CopyTo(map);
    }

    // --- IMapServerDataAccess
    HRESULT GetDataSource(BSTR mapName, LONG layerId, IUnknown** data) override {
        if (data == nullptr) return E_POINTER;
        *data = nullptr;
        if (BstrView(mapName) != m_mapName) return E_INVALIDARG;
        IRaster* raster = m_content.DataSource(layerId);
        // An unknown id and a layer without a raster give the same error.
        if (raster == nullptr) return E_INVALIDARG;
        // The query also takes the reference that the caller will release.
        return raster->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(data));
    }

protected:
    void* QueryExtra(REFIID riid) override {
        // The cast selects the IMapServerObjects part of the object. Its address can differ from
        // this, and the void pointer returned can no longer be adjusted.
        if (m_handsOutMap && riid == IMapServerObjects::Iid) return static_cast<IMapServerObjects*>(this);
        return nullptr;
    }

private:
    std::u16string m_mapName;
    bool m_handsOutMap;
    // Declared before m_map and m_serverInfo: the constructor makes them from it, and on
    // destruction they are released first, while the mosaic files still exist.
    MapContent m_content;
    ComPtr<IMap> m_map;
    ComPtr<IMapServerInfo> m_serverInfo;
};

}  // namespace

HRESULT CreateMapServerObject(std::u16string_view configurationName, const MapDefinition& map,
                              const OutputDirectories& output, IServerObject** serverObject) {
    if (serverObject == nullptr) return E_POINTER;
    *serverObject = nullptr;
    // Building the content allocates and may throw, so it runs inside the guard. The out argument
    // is already null by then and is set only on success.
    return GuardComCall([&]() -> HRESULT {
        auto created = MakeComInterface<IServerObject, MapServerObject>(configurationName, map, output);
        if (!created) return E_OUTOFMEMORY;
        *serverObject = created.Detach();
        return S_OK;
    });
}
