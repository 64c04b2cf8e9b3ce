/*
 * Saves a raster's view on construction and writes it back on destruction. A raster that answers
 * to IGdalRaster is saved and restored as one state; any other goes through its single property
 * getters and setters. The helper holds the snapshot as a plain IUnknown and queries it back when
 * restoring.
 */
#include "host/raster/raster_property_helper.h"

#include <optional>

#include "host/geometry/interfaces.h"
#include "host/raster/gdal_raster.h"

namespace {

// Lets the helper find Restore again through QueryInterface, so the header need not know the
// snapshot type.
struct IRasterViewSnapshot : IUnknown {
    static constexpr GUID Iid = {
        0x9E21C6A3, 0x4B7F, 0x4D02, {0x8F, 0x3A, 0x61, 0x0B, 0xC9, 0x5E, 0x27, 0xD4}};
    virtual void Restore(IRasterProps* props) = 0;
};

// The saved view: the whole state of the host's own rasters, the single properties of others.
class ViewSnapshot final : public ComObject<IRasterViewSnapshot> {
  public:
    explicit ViewSnapshot(IRasterProps* props) {
        ComPtr<IGdalRaster> own;
        if (SUCCEEDED(QueryInterfaceAs(props, own.Out()))) {
            m_view = own->View();
            return;
        }
        // The variant is set up only on this path, and the destructor clears it only when m_view
        // is empty.
        VariantInit(&m_noData);
        props->get_SpatialReference(m_reference.Out());
        props->get_Extent(m_extent.Out());
        props->get_Width(&m_width);
        props->get_Height(&m_height);
        props->get_ResamplingMethod(&m_resampling);
        props->get_NoDataValue(&m_noData);
    }
    ~ViewSnapshot() override {
        if (!m_view) VariantClear(&m_noData);
    }

    void Restore(IRasterProps* props) override {
        ComPtr<IGdalRaster> own;
        if (m_view && SUCCEEDED(QueryInterfaceAs(props, own.Out()))) {
            own->SetView(*m_view);
            return;
        }
        // A whole state was saved but this raster cannot take it. The single properties were never
        // read, so putting them would write zeros.
        if (m_view) return;
        if (m_reference) props->put_SpatialReference(m_reference.Get());
        if (m_extent) props->put_Extent(m_extent.Get());
        props->put_Width(m_width);
        props->put_Height(m_height);
        props->put_ResamplingMethod(m_resampling);
        props->put_NoDataValue(m_noData);
    }

  private:
    std::optional<RasterViewState> m_view;
    ComPtr<ISpatialReference> m_reference;
    ComPtr<IEnvelope> m_extent;
    LONG m_width = 0, m_height = 0, m_resampling = 0;
    VARIANT m_noData{};
};

}  // namespace

RasterPropertyHelper::RasterPropertyHelper(IRasterProps* props, LONG) : m_props(props) {
    if (!m_props) return;
    try {
        m_saved = MakeComInterface<IUnknown, ViewSnapshot>(props);
    } catch (...) {
        // Without a snapshot the destructor restores nothing; the constructor itself does not
        // throw for it.
        m_saved = nullptr;
    }
}

RasterPropertyHelper::~RasterPropertyHelper() {
    if (!m_props || !m_saved) return;
    ComPtr<IRasterViewSnapshot> snapshot;
    if (SUCCEEDED(QueryInterfaceAs(m_saved.Get(), snapshot.Out())))
        snapshot->Restore(m_props.Get());
}
