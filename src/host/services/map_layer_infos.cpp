/*
 * Turns plain layer records into COM objects that callers can only read. MakeMapServerInfo moves
 * each record into an object of its own, gathers these in a list and wraps the list in the server
 * info. Callers go the other way, from the server info to the list, to one layer by index and then
 * to its fields. Nothing changes after construction, and texts and sublayer ids are handed out as
 * copies.
 */
#include "host/services/map_layer_infos.h"

#include <utility>

#include "host/com/com_vector.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"

namespace {

// The caller receives a newly allocated string and has to free it. A null allocation is reported
// as E_OUTOFMEMORY.
HRESULT CopyText(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringView(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

class MapLayerInfo : public ComObject<IMapLayerInfo> {
public:
    explicit MapLayerInfo(MapLayerInfoData data) : m_data(std::move(data)) {}
    HRESULT get_ID(LONG* id) override {
        if (id == nullptr) return E_POINTER;
        *id = m_data.id;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override { return CopyText(m_data.name, name); }
    HRESULT get_Description(BSTR* description) override { return CopyText(m_data.description, description); }
    HRESULT get_Type(BSTR* type) override { return CopyText(m_data.type, type); }
    // Builds a new list on every call, so a caller that changes its list does not alter the stored
    // ids.
    HRESULT get_SubLayers(ILongList** ids) override {
        if (ids == nullptr) return E_POINTER;
        *ids = nullptr;
        ComPtr<ILongList> list;
        HRESULT hr = ZoCreateInstance(CLSID_LongList, ILongList::Iid, list.OutVoid());
        if (FAILED(hr)) return hr;
        for (LONG id : m_data.subLayerIds) list->Add(id);
        *ids = list.Detach();
        return S_OK;
    }

private:
    MapLayerInfoData m_data;
};

class MapLayerInfos : public ComObject<IMapLayerInfos> {
public:
    explicit MapLayerInfos(std::vector<ComPtr<IMapLayerInfo>> infos) : m_infos(std::move(infos)) {}
    HRESULT get_Count(LONG* count) override { return CountOf(m_infos, count); }
    HRESULT get_Element(LONG index, IMapLayerInfo** info) override { return CopyAt(m_infos, index, info); }

private:
    std::vector<ComPtr<IMapLayerInfo>> m_infos;
};

class MapServerInfo : public ComObject<IMapServerInfo> {
public:
    explicit MapServerInfo(ComPtr<IMapLayerInfos> infos) : m_infos(std::move(infos)) {}
    HRESULT get_MapLayerInfos(IMapLayerInfos** infos) override {
        if (infos == nullptr) return E_POINTER;
        // Every call hands out the same list object, unlike the sublayer ids, which are built
        // anew.
        return m_infos.CopyTo(infos);
    }

private:
    ComPtr<IMapLayerInfos> m_infos;
};

}  // namespace

// Takes the records by value so that their strings can be moved. No layers at all still gives a
// server info, with an empty list.
ComPtr<IMapServerInfo> MakeMapServerInfo(std::vector<MapLayerInfoData> layers) {
    std::vector<ComPtr<IMapLayerInfo>> infos;
    for (auto& layer : layers) {
        auto info = MakeComInterface<IMapLayerInfo, MapLayerInfo>(std::move(layer));
        // One failed object gives up the whole result, so a caller gets null and never a list with
        // gaps.
        if (!info) return {};
        infos.push_back(std::move(info));
    }
    auto list = MakeComInterface<IMapLayerInfos, MapLayerInfos>(std::move(infos));
    if (!list) return {};
    return MakeComInterface<IMapServerInfo, MapServerInfo>(std::move(list));
}
