#pragma once
// The image path of WCSImageServer's GetCoverage: which requests the service renders itself,
// the image request that asks it, and the two kinds of answer it gives (an encoded image, or a
// raw pixel block wrapped as an in-memory raster).

#include <optional>
#include <string>
#include <string_view>

#include "getcoverage/coverage_request.h"
#include "host/com/com.h"
#include "host/core/zo_string.h"

class WCSImageServer;
struct IImageRequest;
struct IProcessingTemplate;
struct IRaster;

// False for the requests the base operations answer from the catalog source: the coverages
// of a dataset-mode catalog without dimensions (template coverages excepted, which only the
// service renders), and NetCDF from a multidimensional service.
bool TakesImagePath(const WCSImageServer& server, const CoverageRequest& request);

// "JPEG", "PNG" and "TIFF" (ASCII case ignored) are encoded by the service itself.
bool IsEncodedImageFormat(std::u16string_view format);

// The processing template a coverage renders with, as the service names it; empty for the
// coverages of the service and the dataset themselves.
std::u16string TemplateNameOf(const WCSImageServer& server, LONG coverageIndex);

// The band count, pixel type and no-data values of what a coverage's image requests render:
// the template's result for a template coverage (nothing when the service has no such
// template), else the service-mode grid's or the service's own (no no-data values: the
// coverage source's apply).
struct ImageLayout {
    LONG bands = 0;
    LONG pixelType = -1;
    zo::Variant noData;
};
std::optional<ImageLayout> CoverageImageLayout(const WCSImageServer& server, LONG coverageIndex);

// A new processing template of the name; null when it cannot be made.
ComPtr<IProcessingTemplate> MakeProcessingTemplate(std::u16string_view name);

// What the service says a processing template puts out; nothing when it names no template.
std::optional<ImageLayout> TemplateResultLayout(const WCSImageServer& server, IProcessingTemplate* processing);

// What the processing template behind a template coverage puts out, asked of the service by
// the template's configured name; nothing for the other coverages or when the service gives
// no result for the template.
std::optional<ImageLayout> TemplateCoverageLayout(const WCSImageServer& server, LONG coverageIndex);

// Output columns and rows of the request; nothing for sizes that are not finite or do not
// truncate to 1 .. 2^31 - 1.
struct ImageSize {
    LONG width = 0;
    LONG height = 0;
};
std::optional<ImageSize> RequestImageSize(const CoverageRequest& request);

// A new image request with the request's bands (zero-based), area, size, interpolation, the
// format name, the source value, a mosaic rule when the request names images, a time or a
// range, and the processing template when there is one.
HRESULT BuildImageRequest(WCSImageServer& server, const CoverageRequest& request, ImageSize size,
                          std::u16string_view formatName, std::u16string_view templateName,
                          ComPtr<IImageRequest>* imageRequest);

// Renders the request into m_pixelBuffer (destroyed first): through the image reader when there
// is one, else through the service. E_FAIL when neither may render it; an empty answer is a
// failure too.
HRESULT FetchImage(WCSImageServer& server, IImageRequest* imageRequest, bool templated);

// The no-data values of the listed bands (one-based) out of one value per band; a single value
// applies to every band and is kept as it is.
zo::Variant NoDataOfBands(const VARIANT& perBand, ILongList* bands);

// Renders the request as a raw block of layout and hands it over to an in-memory raster over
// the request's area (its CRS) with the no-data value; m_pixelBuffer is empty afterwards.
// Elevation services' fixed-point values become floats first. A block shorter than its size
// needs is a failure.
HRESULT FetchPixelRaster(WCSImageServer& server, IImageRequest* imageRequest, bool templated,
                         ImageLayout layout, ImageSize size, IEnvelope* area, const VARIANT& noData,
                         ComPtr<IRaster>* raster);
