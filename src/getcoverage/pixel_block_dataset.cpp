#include "getcoverage/pixel_block_dataset.h"

#include <cstdint>
#include <string>

#include "host/com/utf.h"
#include "host/core/zo_string.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "host/raster/mem_dataset_name.h"
#include "host/raster/pixel_types.h"
#include "util/host_object.h"

HRESULT OpenPixelBlockDataset(SafeArrayPtr pixels, LONG width, LONG height, LONG bands,
                              LONG pixelType, ComPtr<IRasterDataset>* dataset) {
    dataset->Reset();
    const std::string typeName(PixelTypeName(pixelType));
    if (!pixels || typeName.empty()) return E_FAIL;
    const std::string name = FormatMemDatasetName(
        reinterpret_cast<std::uint64_t>(pixels->pvData), static_cast<std::uint32_t>(width),
        static_cast<std::uint32_t>(height), bands, typeName.c_str(), PixelTypeBytes(pixelType));
    ComPtr<IRasterOpener> opener = CreateHostObject<IRasterOpener>(CLSID_RasterOpener);
    if (!opener) return E_OUTOFMEMORY;
    zo::BString option(u"GDAL_MEM_ENABLE_OPEN");
    zo::BString yes(u"YES");
    opener->SetConfigOption(option.Get(), yes.Get());
    zo::BString datasetName(AsciiToUtf16(name));
    ComPtr<IRasterDataset> opened;
    HRESULT hr = opener->OpenPixelArray(datasetName.Get(), pixels.Detach(), opened.Out());
    if (FAILED(hr)) return hr;
    if (!opened) return E_FAIL;
    *dataset = std::move(opened);
    return S_OK;
}
