/*
 * Offers a single-band raster with a colour table as a three-band raster over the same dataset
 * handle. Convert itself reads only metadata and leaves the raster to MakeGdalRaster.
 */
#include "host/com/com_guard.h"
#include "host/core/object_factory.h"
#include "host/raster/class_ids.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/gdal_support.h"

namespace {

class ColormapToRgb final : public ComObject<IColormapToRgb> {
  public:
    HRESULT Convert(IRasterDataset* dataset, IRaster** rgb) override {
        return GuardComCall([&]() -> HRESULT {
            if (dataset == nullptr || rgb == nullptr) return E_POINTER;
            *rgb = nullptr;
            // The handle is reached through a private interface, so datasets of other
            // implementations are refused.
            ComPtr<IGdalRasterDataset> own;
            if (FAILED(QueryInterfaceAs(dataset, own.Out())))
                return LogHostFailure("colormap expansion", "not a host raster dataset",
                                      E_INVALIDARG);
            std::shared_ptr<DatasetHandle> handle = own->Handle();
            const RasterMetadata& source = handle->Metadata();
            // S_FALSE with a null result means there is nothing to expand: several bands, or no
            // colour table.
            if (source.BandCount() != 1 || !source.Band(1)->colorTable) return S_FALSE;
            *rgb = MakeGdalRaster(dataset, std::move(handle), true, {1, 2, 3}).Detach();
            return *rgb ? S_OK : E_OUTOFMEMORY;
        });
    }
};

const HostClassRegistrar g_colormapClass(CLSID_ColormapToRgb, CreateComObjectFor<ColormapToRgb>);

}  // namespace
