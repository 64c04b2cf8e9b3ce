/*
 * Implements the layer objects of a map and an enumerator over them. A shared base supplies name
 * and description, and the raster and group kinds each add one interface for their content. The
 * Make functions at the end are the way in and return every layer as ILayer, so layers of
 * different kinds can sit in one group or enumerator. Layers do not change after construction; the
 * enumerator's position is the only state that moves.
 */
#include "host/services/map_layers.h"

#include <string>
#include <utility>

#include "host/com/com_vector.h"

namespace {

HRESULT CopyText(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringView(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Name and description, shared by every kind of layer.
template <class... Interfaces>
class LayerBase : public ComObject<ILayer, ILayerGeneralProperties, Interfaces...> {
public:
    // The views are copied into owned strings, so the caller's text need not outlive the layer.
    LayerBase(std::u16string_view name, std::u16string_view description)
        : m_name(name), m_description(description) {}
    HRESULT get_Name(BSTR* name) override { return CopyText(m_name, name); }
    HRESULT get_LayerDescription(BSTR* description) override { return CopyText(m_description, description); }

private:
    std::u16string m_name;
    std::u16string m_description;
};

class RasterLayer : public LayerBase<IRasterLayer> {
public:
    RasterLayer(std::u16string_view name, std::u16string_view description, IRaster* raster)
        : LayerBase(name, description), m_raster(raster) {}
    HRESULT get_Raster(IRaster** raster) override {
        if (raster == nullptr) return E_POINTER;
        return m_raster.CopyTo(raster);
    }

private:
    ComPtr<IRaster> m_raster;
};

// Members are held as ILayer, so a member may itself be a group, and nested groups form a tree.
// Count and index cover direct members only.
class GroupLayer : public LayerBase<ICompositeLayer> {
public:
    GroupLayer(std::u16string_view name, std::u16string_view description, std::vector<ComPtr<ILayer>> members)
        : LayerBase(name, description), m_members(std::move(members)) {}
    HRESULT get_Count(LONG* count) override { return CountOf(m_members, count); }
    HRESULT get_Layer(LONG index, ILayer** layer) override { return CopyAt(m_members, index, layer); }

private:
    std::vector<ComPtr<ILayer>> m_members;
};

// Adds no content interface, so such a layer has just its name and description to offer.
class OtherLayer : public LayerBase<> {
public:
    using LayerBase::LayerBase;
};

// Walks its own list of layers in order. It does not descend into groups, so a nested layer
// appears only if the list holds it directly.
class LayerEnumerator : public ComObject<IEnumLayer> {
public:
    explicit LayerEnumerator(std::vector<ComPtr<ILayer>> layers) : m_layers(std::move(layers)) {}
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT Next(ILayer** layer) override {
        if (layer == nullptr) return E_POINTER;
        *layer = nullptr;
        // S_FALSE counts as success for SUCCEEDED, so a loop must compare with S_OK or test the
        // layer for null. With two layers, the third call and later ones end here until Reset.
        if (m_next >= m_layers.size()) return S_FALSE;
        return m_layers[m_next++].CopyTo(layer);
    }

private:
    std::vector<ComPtr<ILayer>> m_layers;
    std::size_t m_next = 0;
};

}  // namespace

ComPtr<ILayer> MakeRasterLayer(std::u16string_view name, std::u16string_view description, IRaster* raster) {
    return MakeComInterface<ILayer, RasterLayer>(name, description, raster);
}

ComPtr<ILayer> MakeGroupLayer(std::u16string_view name, std::u16string_view description,
                              std::vector<ComPtr<ILayer>> members) {
    return MakeComInterface<ILayer, GroupLayer>(name, description, std::move(members));
}

ComPtr<ILayer> MakeOtherLayer(std::u16string_view name, std::u16string_view description) {
    return MakeComInterface<ILayer, OtherLayer>(name, description);
}

// The enumerator keeps its own vector, so later changes to the caller's vector do not disturb a
// walk, and each enumerator has its own position.
ComPtr<IEnumLayer> MakeLayerEnumerator(std::vector<ComPtr<ILayer>> layers) {
    return MakeComInterface<IEnumLayer, LayerEnumerator>(std::move(layers));
}
