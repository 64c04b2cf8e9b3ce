#include "server/catalog_formats.h"

#include <array>
#include <string_view>

#include "host/core/zo_string.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "util/host_object.h"

namespace {

struct Candidate {
    std::u16string_view displayName;
    std::u16string_view extension;
};

constexpr std::array<Candidate, 5> kCandidates = {{{u"GeoTIFF", u"TIF"},
                                                   {u"HDF", u"HDF"},
                                                   {u"JPEG", u"JPG"},
                                                   {u"JPEG2000", u"JP2"},
                                                   {u"PNG", u"PNG"}}};

struct RasterTraits {
    LONG pixelType = PT_UNKNOWN;
    LONG bandCount = 0;
    VARIANT_BOOL hasColormap = VARIANT_FALSE;
};

RasterTraits ReadTraits(IUnknown* raster) {
    RasterTraits traits;
    ComPtr<IRasterProps> props;
    if (SUCCEEDED(QueryInterfaceAs(raster, props.Out())) && props) props->get_PixelType(&traits.pixelType);
    ComPtr<IRasterBandCollection> bands;
    if (SUCCEEDED(QueryInterfaceAs(raster, bands.Out())) && bands) {
        bands->get_Count(&traits.bandCount);
        ComPtr<IRasterBand> band;
        if (traits.bandCount == 1 && SUCCEEDED(bands->Item(0, band.Out())) && band) band->HasColormap(&traits.hasColormap);
    }
    return traits;
}

}  // namespace

std::u16string SupportedFormats(IUnknown* raster) {
    std::u16string formats;
    if (raster == nullptr) return formats;
    RasterTraits traits = ReadTraits(raster);
    ComPtr<IRasterFormatInfo> formatInfo = CreateHostObject<IRasterFormatInfo>(CLSID_RasterFormatInfo);
    if (!formatInfo) return formats;
    bool floatingPoint = traits.pixelType == PT_FLOAT || traits.pixelType == PT_DOUBLE;
    for (const Candidate& candidate : kCandidates) {
        if (floatingPoint && candidate.displayName == u"JPEG2000") continue;
        zo::BString extension(candidate.extension);
        LONG result = -1;
        if (FAILED(formatInfo->IsSupported(extension.Get(), traits.pixelType, traits.bandCount, traits.hasColormap,
                                           &result)))
            continue;
        if (result != -1) {
            formats += candidate.displayName;
            formats += u';';
        }
    }
    if (formats.empty()) return formats;
    ComPtr<IMultidimensionalRaster> multidimensional;
    if (SUCCEEDED(QueryInterfaceAs(raster, multidimensional.Out())) && multidimensional) {
        formats += u"NetCDF";
    } else {
        formats.pop_back();
    }
    return formats;
}
