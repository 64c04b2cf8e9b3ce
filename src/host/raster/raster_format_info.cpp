/*
 * Offers the check for lossless storage in a raster format as a COM object, which the registrar at
 * the end ties to its class id.
 */
#include <cctype>
#include <string>

#include "host/core/object_factory.h"
#include "host/raster/class_ids.h"
#include "host/raster/format_capabilities.h"
#include "host/raster/interfaces.h"

namespace {

class RasterFormatInfo final : public ComObject<IRasterFormatInfo> {
  public:
    // Both verdicts return S_OK: result is 0 when the format stores the raster losslessly and -1
    // when not.
    HRESULT IsSupported(BSTR extension, LONG pixelType, LONG bandCount, VARIANT_BOOL hasColormap,
                        LONG* result) override {
        if (result == nullptr) return E_POINTER;
        *result = FormatStoresLosslessly(Utf16ToUtf8(BstrView(extension)), pixelType, bandCount,
                                         hasColormap != VARIANT_FALSE)
                      ? 0
                      : -1;
        return S_OK;
    }
};

const HostClassRegistrar g_formatInfoClass(CLSID_RasterFormatInfo,
                                           CreateComObjectFor<RasterFormatInfo>);

}  // namespace
