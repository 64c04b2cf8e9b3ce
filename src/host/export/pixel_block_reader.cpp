#include <gdal_priv.h>

#include <vector>

#include "host/core/interfaces.h"
#include "host/core/object_factory.h"
#include "host/export/class_ids.h"
#include "host/export/interfaces.h"
#include "host/geometry/interfaces.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/gdal_support.h"
#include "host/raster/raster_property_helper.h"

namespace {

// Blocks larger than this are refused rather than allocated.
constexpr std::uint64_t kMaxBlockBytes = 2ull * 1024 * 1024 * 1024;

class PixelBlockReader final : public ComObject<IPixelBlockReader> {
  public:
    HRESULT ReadPixels(IRaster* raster, ILongList* bands, IEnvelope* area,
                       ISpatialReference* reference, LONG width, LONG height, LONG resampling,
                       SAFEARRAY** pixels) override {
        if (raster == nullptr || pixels == nullptr) return E_POINTER;
        *pixels = nullptr;
        ComPtr<IRasterProps> props;
        ComPtr<IGdalRaster> own;
        if (FAILED(QueryInterfaceAs(static_cast<IUnknown*>(raster), props.Out())) ||
            FAILED(QueryInterfaceAs(static_cast<IUnknown*>(raster), own.Out())))
            return LogHostFailure("pixel read", "not a host raster", E_INVALIDARG);
        if (width < 1 || height < 1)
            return LogHostFailure("pixel read", "empty size", E_INVALIDARG);

        // The raster is shown as asked for the read only; its own view comes back afterwards.
        RasterPropertyHelper keepView(props.Get(), 4);
        HRESULT hr = S_OK;
        if (reference != nullptr && FAILED(hr = props->put_SpatialReference(reference))) return hr;
        if (area != nullptr && FAILED(hr = props->put_Extent(area))) return hr;
        if (FAILED(hr = props->put_Width(width)) || FAILED(hr = props->put_Height(height)) ||
            FAILED(hr = props->put_ResamplingMethod(resampling)))
            return hr;

        try {
            ViewChain chain;
            if (!own->Realise(chain)) return E_FAIL;
            GDALDataset* view = chain.Top();
            std::vector<int> bandMap;
            LONG count = 0;
            if (bands != nullptr) bands->get_Count(&count);
            for (LONG i = 0; i < count; ++i) {
                LONG index = -1;
                bands->get_Element(i, &index);
                if (index < 0 || index >= view->GetRasterCount())
                    return LogHostFailure("pixel read",
                                          "band index " + std::to_string(index) + " out of range",
                                          E_INVALIDARG);
                bandMap.push_back(index + 1);
            }
            if (bandMap.empty())
                for (int i = 1; i <= view->GetRasterCount(); ++i) bandMap.push_back(i);
            const GDALDataType type = view->GetRasterBand(1)->GetRasterDataType();
            const std::uint64_t sample = static_cast<std::uint64_t>(GDALGetDataTypeSizeBytes(type));
            const std::uint64_t pixelSpace = sample * bandMap.size();
            const std::uint64_t lineSpace = pixelSpace * static_cast<std::uint64_t>(width);
            const std::uint64_t total = lineSpace * static_cast<std::uint64_t>(height);
            if (total > kMaxBlockBytes || total > 0xFFFFFFFFull)
                return LogHostFailure("pixel read", "block too large", E_OUTOFMEMORY);
            SafeArrayPtr block(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(total)));
            if (!block) return E_OUTOFMEMORY;
            GdalErrorCapture capture;
            if (view->RasterIO(GF_Read, 0, 0, view->GetRasterXSize(), view->GetRasterYSize(),
                               block->pvData, width, height, type, static_cast<int>(bandMap.size()),
                               bandMap.data(), static_cast<GSpacing>(pixelSpace),
                               static_cast<GSpacing>(lineSpace), static_cast<GSpacing>(sample),
                               nullptr) != CE_None)
                return LogHostFailure("pixel read", capture.LastError());
            *pixels = block.Detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
};

const HostClassRegistrar g_readerClass(CLSID_PixelBlockReader,
                                       CreateComObjectFor<PixelBlockReader>);

}  // namespace
