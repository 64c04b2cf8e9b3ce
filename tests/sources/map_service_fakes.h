#pragma once
// Small host service objects for the catalog walk: a map service with layers (reached through
// map objects or through layer information), a geodata service over a workspace, and the server
// object helper that hands them out.

#include <string>
#include <utility>
#include <vector>

#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/interfaces.h"
#include "host/workspace/interfaces.h"
#include "support/fake_text.h"
#include "util/host_object.h"

namespace fakes {

class Layer : public ComObject<ILayer> {
public:
    explicit Layer(std::u16string name) : m_name(std::move(name)) {}
    HRESULT get_Name(BSTR* name) override { return CopyText(m_name, name); }

private:
    std::u16string m_name;
};

class RasterLayer : public ComObject<ILayer, IRasterLayer, ILayerGeneralProperties> {
public:
    RasterLayer(std::u16string name, std::u16string description, ComPtr<IRaster> raster)
        : m_name(std::move(name)), m_description(std::move(description)), m_raster(std::move(raster)) {}
    HRESULT get_Name(BSTR* name) override { return CopyText(m_name, name); }
    HRESULT get_Raster(IRaster** raster) override { return m_raster.CopyTo(raster); }
    HRESULT get_LayerDescription(BSTR* description) override { return CopyText(m_description, description); }

private:
    std::u16string m_name;
    std::u16string m_description;
    ComPtr<IRaster> m_raster;
};

class GroupLayer : public ComObject<ILayer, ICompositeLayer> {
public:
    GroupLayer(std::u16string name, std::vector<ComPtr<ILayer>> members)
        : m_name(std::move(name)), m_members(std::move(members)) {}
    HRESULT get_Name(BSTR* name) override { return CopyText(m_name, name); }
    HRESULT get_Count(LONG* count) override {
        *count = static_cast<LONG>(m_members.size());
        return S_OK;
    }
    HRESULT get_Layer(LONG index, ILayer** layer) override {
        if (index < 0 || index >= static_cast<LONG>(m_members.size())) return E_INVALIDARG;
        return m_members[static_cast<std::size_t>(index)].CopyTo(layer);
    }

private:
    std::u16string m_name;
    std::vector<ComPtr<ILayer>> m_members;
};

class EnumLayer : public ComObject<IEnumLayer> {
public:
    explicit EnumLayer(std::vector<ComPtr<ILayer>> layers) : m_layers(std::move(layers)) {}
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT Next(ILayer** layer) override {
        if (m_next >= m_layers.size()) {
            *layer = nullptr;
            return S_FALSE;
        }
        return m_layers[m_next++].CopyTo(layer);
    }

private:
    std::vector<ComPtr<ILayer>> m_layers;
    std::size_t m_next = 0;
};

class Map : public ComObject<IMap> {
public:
    // layers: what the enumeration hands out, in order.
    Map(std::u16string description, ComPtr<ISpatialReference> reference, std::vector<ComPtr<ILayer>> layers)
        : m_description(std::move(description)), m_reference(std::move(reference)), m_layers(std::move(layers)) {}
    HRESULT get_Description(BSTR* description) override { return CopyText(m_description, description); }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        m_reference.CopyTo(reference);
        return m_reference ? S_OK : S_FALSE;
    }
    HRESULT get_Layers(REFGUID, VARIANT_BOOL, IEnumLayer** layers) override {
        *layers = MakeComObject<EnumLayer>(m_layers).Detach();
        return S_OK;
    }

private:
    std::u16string m_description;
    ComPtr<ISpatialReference> m_reference;
    std::vector<ComPtr<ILayer>> m_layers;
};

struct LayerInfoSpec {
    LONG id;
    std::u16string name;
    std::u16string description;
    std::u16string type;
    std::vector<LONG> members;
    ComPtr<IUnknown> data;
};

class MapLayerInfo : public ComObject<IMapLayerInfo> {
public:
    explicit MapLayerInfo(LayerInfoSpec spec) : m_spec(std::move(spec)) {}
    HRESULT get_ID(LONG* id) override {
        *id = m_spec.id;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override { return CopyText(m_spec.name, name); }
    HRESULT get_Description(BSTR* description) override { return CopyText(m_spec.description, description); }
    HRESULT get_Type(BSTR* type) override { return CopyText(m_spec.type, type); }
    HRESULT get_SubLayers(ILongList** ids) override {
        ComPtr<ILongList> list = CreateHostObject<ILongList>(CLSID_LongList);
        for (LONG id : m_spec.members) list->Add(id);
        *ids = list.Detach();
        return S_OK;
    }

private:
    LayerInfoSpec m_spec;
};

class MapServerInfo : public ComObject<IMapServerInfo, IMapLayerInfos> {
public:
    explicit MapServerInfo(std::vector<LayerInfoSpec> specs) : m_specs(std::move(specs)) {}
    HRESULT get_MapLayerInfos(IMapLayerInfos** infos) override {
        *infos = this;
        AddRef();
        return S_OK;
    }
    HRESULT get_Count(LONG* count) override {
        *count = static_cast<LONG>(m_specs.size());
        return S_OK;
    }
    HRESULT get_Element(LONG index, IMapLayerInfo** info) override {
        if (index < 0 || index >= static_cast<LONG>(m_specs.size())) return E_INVALIDARG;
        *info = MakeComObject<MapLayerInfo>(m_specs[static_cast<std::size_t>(index)]).Detach();
        return S_OK;
    }

private:
    std::vector<LayerInfoSpec> m_specs;
};

// A map service; which of the two routes to the layers it offers is chosen at creation.
class MapServer : public ComObject<IServerObject, IMapServer, IMapServerObjects, IMapServerDataAccess> {
public:
    MapServer(std::u16string mapName, ComPtr<IMap> map) : m_mapName(std::move(mapName)), m_map(std::move(map)) {}
    MapServer(std::u16string mapName, std::vector<LayerInfoSpec> infos)
        : m_mapName(std::move(mapName)), m_infos(std::move(infos)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if ((riid == IMapServerObjects::Iid && !m_map) || (riid == IMapServerDataAccess::Iid && m_map)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, object);
    }
    HRESULT get_ConfigurationName(BSTR* name) override { return CopyText(m_mapName, name); }
    HRESULT get_TypeName(BSTR* name) override { return CopyText(u"MapServer", name); }
    HRESULT get_DefaultMapName(BSTR* name) override { return CopyText(m_mapName, name); }
    HRESULT GetServerInfo(BSTR, IMapServerInfo** info) override {
        *info = MakeComObject<MapServerInfo>(m_infos).Detach();
        return S_OK;
    }
    HRESULT get_Map(BSTR mapName, IMap** map) override {
        if (BstrView(mapName) != m_mapName) return E_INVALIDARG;
        return m_map.CopyTo(map);
    }
    HRESULT GetDataSource(BSTR, LONG layerId, IUnknown** data) override {
        *data = nullptr;
        for (const LayerInfoSpec& spec : m_infos)
            if (spec.id == layerId) return spec.data.CopyTo(data);
        return E_INVALIDARG;
    }

private:
    std::u16string m_mapName;
    ComPtr<IMap> m_map;
    std::vector<LayerInfoSpec> m_infos;
};

class GeoDataServer : public ComObject<IServerObject, IGeoDataServer> {
public:
    GeoDataServer(ComPtr<IWorkspace> workspace, HRESULT workspaceResult = S_OK)
        : m_workspace(std::move(workspace)), m_workspaceResult(workspaceResult) {}
    HRESULT get_ConfigurationName(BSTR* name) override { return CopyText(u"data", name); }
    HRESULT get_TypeName(BSTR* name) override { return CopyText(u"GeoDataServer", name); }
    HRESULT get_Workspace(IWorkspace** workspace) override {
        if (FAILED(m_workspaceResult)) return m_workspaceResult;
        return m_workspace.CopyTo(workspace);
    }

private:
    ComPtr<IWorkspace> m_workspace;
    HRESULT m_workspaceResult;
};

// A server object that is neither kind of service.
class OtherServer : public ComObject<IServerObject> {
public:
    HRESULT get_ConfigurationName(BSTR* name) override { return CopyText(u"other", name); }
    HRESULT get_TypeName(BSTR* name) override { return CopyText(u"Other", name); }
};

class ServerObjectHelper : public ComObject<IServerObjectHelper> {
public:
    explicit ServerObjectHelper(ComPtr<IServerObject> serverObject) : m_serverObject(std::move(serverObject)) {}
    HRESULT get_ServerObject(IServerObject** serverObject) override { return m_serverObject.CopyTo(serverObject); }

private:
    ComPtr<IServerObject> m_serverObject;
};

template <class T>
ComPtr<IServerObject> AsServerObject(ComPtr<T> object) {
    return object.template As<IServerObject>();
}

template <class T>
ComPtr<ILayer> AsLayer(ComPtr<T> object) {
    return object.template As<ILayer>();
}

}  // namespace fakes
