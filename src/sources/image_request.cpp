/*
 * Turns a coverage request into an image request, has the image reader or the service render it,
 * and wraps raw pixels as a raster. The template and layout helpers settle what will be rendered,
 * since the layout fixes how many bytes a raw answer must hold. BuildImageRequest assembles the
 * request object, and FetchImage leaves the answer in the server's m_pixelBuffer. FetchPixelRaster
 * runs FetchImage itself, checks the block against the layout and moves it out of that buffer into
 * a dataset. The buffer is shared state: each fetch destroys the previous answer.
 */
#include "sources/image_request.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "host/raster/pixel_types.h"
#include "getcoverage/export_size_limit.h"
#include "getcoverage/pixel_block_dataset.h"
#include "host/core/class_ids.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "sources/image_pixel_block.h"
#include "sources/wcs_image_server.h"
#include "util/host_object.h"

namespace {

// Truncates towards zero before testing the range: 1.9 gives 1, while 0.9 becomes 0 and gives
// nothing.
std::optional<LONG> TruncatedCount(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double count = std::trunc(value);
    // The range must be tested before the cast, because converting an out-of-range double to an
    // integer is undefined.
    if (count < 1 || count > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<LONG>(count);
}

// The mosaic rule of a request that names images, a time or a range; null when it names none.
HRESULT BuildMosaicRule(WCSImageServer& server, const CoverageRequest& request, ComPtr<IMosaicRule>* rule) {
    // Cleared first, so a null rule with S_OK tells the caller to leave the mosaic rule off the
    // request.
    rule->Reset();
    if (request.images.empty() && request.timeSelection == nullptr && request.rangeText.empty()) return S_OK;
    ComPtr<IMosaicRule> made = CreateHostObject<IMosaicRule>(CLSID_MosaicRule);
    if (!made) return E_OUTOFMEMORY;
    // The method is set only along with a list of images; otherwise the new rule keeps the one it
    // was created with.
    if (!request.images.empty()) {
        made->put_Method(kMosaicMethodLockRaster);
        zo::BString images(request.images);
        made->put_Images(images.Get());
    }
    if (request.timeSelection != nullptr) {
        ComPtr<IImageServiceExport> rendering = server.m_imageServer.As<IImageServiceExport>();
        zo::BString where;
        if (rendering && SUCCEEDED(rendering->TimeToWhereClause(request.timeSelection, where.Out())))
            made->put_WhereClause(where.Get());
    }
    if (request.dimensionSelection != nullptr && server.m_directMdDefinition)
        made->putref_MultidimensionalDefinition(request.dimensionSelection);
    // Range text is used as a where clause only when the server does not select by definition. It
    // must come after the time step, whose clause it extends: with clause A already set and range
    // text B, the rule ends up with "A AND B".
    if (!request.rangeText.empty() && !server.m_directMdDefinition) {
        zo::BString existing;
        made->get_WhereClause(existing.Out());
        std::u16string where = request.rangeText;
        if (!existing.IsEmpty()) where = std::u16string(existing.View()) + u" AND " + request.rangeText;
        zo::BString combined(where);
        made->put_WhereClause(combined.Get());
    }
    *rule = std::move(made);
    return S_OK;
}

}  // namespace

bool IsEncodedImageFormat(std::u16string_view format) {
    return EqualsIgnoreAsciiCase(format, u"JPEG") || EqualsIgnoreAsciiCase(format, u"PNG") ||
           EqualsIgnoreAsciiCase(format, u"TIFF");
}

std::u16string TemplateNameOf(const WCSImageServer& server, LONG coverageIndex) {
    // Coverage numbers are one-based and the first never has a template, so index 3 reads element
    // 2 of the names. A source count of one or less means no coverage has a template.
    if (coverageIndex < 2 || server.m_sharedSourceCount <= 1 ||
        static_cast<std::size_t>(coverageIndex) > server.m_templateNames.size())
        return {};
    return server.m_templateNames[static_cast<std::size_t>(coverageIndex - 1)];
}

bool TakesImagePath(const WCSImageServer& server, const CoverageRequest& request) {
    // Tested first, so NetCDF from a multidimensional service leaves the image path even when an
    // image reader is present.
    if (server.m_mdInfo && EqualsIgnoreAsciiCase(request.format, u"NetCDF")) return false;
    if (server.m_imageReader || server.m_buildMode == ImageBuildMode::Service) return true;
    return server.m_hasDimensions != 0 || !TemplateNameOf(server, request.coverageIndex).empty();
}

ComPtr<IProcessingTemplate> MakeProcessingTemplate(std::u16string_view name) {
    ComPtr<IProcessingTemplate> processing = CreateHostObject<IProcessingTemplate>(CLSID_ProcessingTemplate);
    zo::BString text(name);
    // A template that did not take its name is dropped, so callers need to test only for null.
    if (processing && FAILED(processing->put_Name(text.Get()))) processing.Reset();
    return processing;
}

std::optional<ImageLayout> TemplateResultLayout(const WCSImageServer& server, IProcessingTemplate* processing) {
    ComPtr<IImageServiceExport> rendering = server.m_imageServer.As<IImageServiceExport>();
    ImageLayout layout;
    // Compared with S_OK rather than tested with SUCCEEDED, so S_FALSE also counts as no result.
    // Null is accepted here, which lets a caller pass on a template that could not be made.
    if (!rendering || processing == nullptr ||
        rendering->GetTemplateResultInfo(processing, &layout.bands, &layout.pixelType) != S_OK || layout.bands < 1)
        return std::nullopt;
    // A missing no-data value does not spoil the layout; it is cleared so that nothing from the
    // failed call stays in it.
    if (rendering->GetTemplateNoDataValue(processing, layout.noData.Out()) != S_OK) layout.noData.Clear();
    return layout;
}

std::optional<ImageLayout> TemplateCoverageLayout(const WCSImageServer& server, LONG coverageIndex) {
    const std::u16string templateName = TemplateNameOf(server, coverageIndex);
    if (templateName.empty()) return std::nullopt;
    // The temporary template lives until the end of the full expression, so the raw pointer stays
    // valid throughout the call.
    return TemplateResultLayout(server, MakeProcessingTemplate(templateName).Get());
}

std::optional<ImageLayout> CoverageImageLayout(const WCSImageServer& server, LONG coverageIndex) {
    // A template coverage the service gives no result for yields nothing; it does not fall back to
    // the service's own layout.
    if (!TemplateNameOf(server, coverageIndex).empty()) return TemplateCoverageLayout(server, coverageIndex);
    if (server.m_buildMode == ImageBuildMode::Service)
        return ImageLayout{server.m_gridBandCount, server.m_gridPixelType, server.m_gridNoData};
    return ImageLayout{server.m_bandCount, server.m_pixelType, zo::Variant()};
}

zo::Variant NoDataOfBands(const VARIANT& perBand, ILongList* bands) {
    zo::Variant selected;
    // Anything but an array of doubles, or an empty band list, is copied through unchanged.
    if (perBand.vt != (VT_ARRAY | VT_R8) || perBand.parray == nullptr || BandListCount(bands) < 1) {
        VariantCopy(selected.Out(), &perBand);
        return selected;
    }
    const LONG available = static_cast<LONG>(SafeArrayCount(perBand.parray));
    SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(BandListCount(bands)));
    if (values == nullptr) return selected;
    // The result follows the order of the list, not that of the bands: values {10, 20, 30} with
    // bands 3, 1 give {30, 10}. A band outside the available values, such as 5 here, gets NaN, so
    // the array still has one entry per listed band.
    for (LONG i = 0; i < BandListCount(bands); ++i) {
        LONG band = 0;
        bands->get_Element(i, &band);
        LONG index = band - 1;
        double value = std::numeric_limits<double>::quiet_NaN();
        if (index >= 0 && index < available) SafeArrayGetElement(perBand.parray, &index, &value);
        SafeArrayPutElement(values, &i, &value);
    }
    // Setting type and pointer directly hands the new array to the variant without a copy.
    selected.Get()->vt = VT_ARRAY | VT_R8;
    selected.Get()->parray = values;
    return selected;
}

std::optional<ImageSize> RequestImageSize(const CoverageRequest& request) {
    const std::optional<LONG> width = TruncatedCount(request.width);
    const std::optional<LONG> height = TruncatedCount(request.height);
    if (!width || !height) return std::nullopt;
    return ImageSize{*width, *height};
}

HRESULT BuildImageRequest(WCSImageServer& server, const CoverageRequest& request, ImageSize size,
                          std::u16string_view formatName, std::u16string_view templateName,
                          ComPtr<IImageRequest>* imageRequest) {
    // The output is cleared here and set only at the very end, so a failure never leaves a
    // half-filled request with the caller.
    if (imageRequest == nullptr) return E_POINTER;
    imageRequest->Reset();
    ComPtr<ILongList> bandIds;
    // With no bands listed, the request's band ids are left unset instead of being given an empty
    // list.
    if (BandListCount(request.bands) > 0) {
        bandIds = CreateHostObject<ILongList>(CLSID_LongList);
        if (!bandIds) return E_OUTOFMEMORY;
        for (LONG i = 0; i < BandListCount(request.bands); ++i) {
            LONG band = 0;
            request.bands->get_Element(i, &band);
            // Bands 1 and 3 of the request become ids 0 and 2.
            bandIds->Add(band - 1);
        }
    }
    ComPtr<IImageRequest> made = CreateHostObject<IImageRequest>(CLSID_ImageRequest);
    if (!made) return E_OUTOFMEMORY;
    if (bandIds) made->putref_BandIds(bandIds.Get());
    made->putref_Extent(request.area);
    // The output reference is taken from the area, so extent and image share one CRS; a null area
    // gives a null reference.
    ComPtr<ISpatialReference> reference;
    if (request.area != nullptr) request.area->get_SpatialReference(reference.Out());
    made->putref_SpatialReference(reference.Get());
    made->put_Width(size.width);
    made->put_Height(size.height);
    made->put_Interpolation(request.interpolation);
    zo::BString format(formatName);
    made->put_FormatName(format.Get());
    made->put_SourceValue(request.sourceValue);

    ComPtr<IMosaicRule> rule;
    HRESULT hr = BuildMosaicRule(server, request, &rule);
    if (FAILED(hr)) return hr;
    if (rule) made->putref_MosaicRule(rule.Get());
    if (!templateName.empty()) {
        ComPtr<IProcessingTemplate> processing = MakeProcessingTemplate(templateName);
        // A template that cannot be made fails the whole request, as going on without it would
        // render other pixels than those asked for.
        if (!processing) return E_OUTOFMEMORY;
        made->putref_ProcessingTemplate(processing.Get());
    }
    *imageRequest = std::move(made);
    return S_OK;
}

HRESULT FetchImage(WCSImageServer& server, IImageRequest* imageRequest, bool templated) {
    server.FreePixelBuffer();
    SAFEARRAY* bytes = nullptr;
    // This stands when neither branch below applies: a catalog not in service mode, without
    // reader, dimensions or template.
    HRESULT hr = E_FAIL;
    // The reader takes precedence, and there is no falling back: if it lacks the interface or its
    // export fails, the service is not tried.
    if (server.m_imageReader) {
        ComPtr<IImageReader> reader = server.m_imageReader.As<IImageReader>();
        hr = reader ? reader->ExportImage(imageRequest, kImageReaderExportImage, &bytes) : E_NOINTERFACE;
    } else if (server.m_buildMode == ImageBuildMode::Service || server.m_hasDimensions != 0 || templated) {
        ComPtr<IImageServiceExport> rendering = server.m_imageServer.As<IImageServiceExport>();
        hr = rendering ? rendering->ExportImage(imageRequest, &bytes) : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr) && (bytes == nullptr || SafeArrayCount(bytes) == 0)) hr = E_FAIL;
    if (FAILED(hr)) {
        // A failed call may still have left an array, and an empty one also arrives here; neither
        // has another owner yet.
        if (bytes != nullptr) SafeArrayDestroy(bytes);
        return hr;
    }
    // The server owns the array from here until the next fetch, FreePixelBuffer, or
    // FetchPixelRaster passing it on.
    server.m_pixelBuffer = bytes;
    return S_OK;
}

HRESULT FetchPixelRaster(WCSImageServer& server, IImageRequest* imageRequest, bool templated,
                         ImageLayout layout, ImageSize size, IEnvelope* area, const VARIANT& noData,
                         ComPtr<IRaster>* raster) {
    raster->Reset();
    const std::string typeName(PixelTypeName(layout.pixelType));
    const std::optional<std::uint64_t> needed = PixelBlockBytes(size.width, size.height, layout.bands, layout.pixelType);
    // Everything that can be judged from the arguments is checked before the fetch, so a bad
    // layout or missing area costs no rendering.
    if (typeName.empty() || !needed || area == nullptr) return E_FAIL;
    // Refused before the service renders anything.
    if (!FitsExportSizeLimit(size.width, size.height, layout.bands, layout.pixelType)) return E_OUTOFMEMORY;
    HRESULT hr = FetchImage(server, imageRequest, templated);
    if (FAILED(hr)) return hr;

    // Element count times element size gives bytes whatever the array's element type. For 100 x 50
    // four-byte pixels in 3 bands, 60000 bytes are needed; with multidimensional information a
    // block of exactly 20000 is taken as one band, and any other shorter length fails.
    const std::size_t length = static_cast<std::size_t>(SafeArrayCount(server.m_pixelBuffer)) *
                               server.m_pixelBuffer->cbElements;
    auto* block = static_cast<std::byte*>(server.m_pixelBuffer->pvData);
    // A selection on a multidimensional service draws one item, a slice of one band.
    if (server.m_mdInfo && length < *needed &&
        PixelBlockBytes(size.width, size.height, 1, layout.pixelType) == std::optional<std::uint64_t>(length))
        layout.bands = 1;
    else if (length < *needed)
        return E_FAIL;
    // Must run while the block is still held here, before the dataset takes it. Width is widened
    // before multiplying, since 60000 x 60000 would not fit in 32 bits.
    if (server.m_elevationAsFloat != VARIANT_FALSE &&
        !ConvertFixedPointElevation(block, length, static_cast<std::uint64_t>(size.width) * size.height))
        return E_FAIL;

    // The in-memory dataset owns the block from here on (also when the open fails), so the
    // raster never outlives the pixels it reads.
    ComPtr<IRasterDataset> dataset;
    // The exchange empties the member as the array is handed over, so neither a later
    // FreePixelBuffer nor the destructor can destroy it a second time.
    hr = OpenPixelBlockDataset(SafeArrayPtr(std::exchange(server.m_pixelBuffer, nullptr)), size.width, size.height,
                               layout.bands, layout.pixelType, &dataset);
    if (FAILED(hr)) return hr;
    ComPtr<IRasterGeoreference> georeference = dataset.As<IRasterGeoreference>();
    hr = georeference ? georeference->PutGeoreference(area) : E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    ComPtr<IRaster> made;
    hr = dataset->CreateDefaultRaster(made.Out());
    // Success without a raster is turned into a failure, so S_OK guarantees the caller a non-null
    // result.
    if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
    // An empty variant leaves the raster's own no-data setting alone; a raster without the
    // properties interface is still returned.
    if (noData.vt != VT_EMPTY)
        if (ComPtr<IRasterProps> props = made.As<IRasterProps>()) props->put_NoDataValue(noData);
    *raster = std::move(made);
    return S_OK;
}
