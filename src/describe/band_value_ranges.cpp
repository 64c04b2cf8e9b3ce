/*
 * Builds one text with the minimum and maximum of each band of a raster. Bands with stored
 * statistics give measured values, the others fall back on the range of the pixel type. A single
 * pass fills the texts for both layouts, and the layout only decides which is returned. No value
 * means that ranges are not available at all, while a dataset without bands still yields a text
 * without numbers.
 */
#include "describe/band_value_ranges.h"

#include "host/com/utf.h"
#include "host/raster/interfaces.h"
#include "host/raster/pixel_types.h"
#include "server/wcs_base_server.h"
#include "util/xml_numbers.h"

namespace {

ComPtr<IRasterBandCollection> DatasetBands(IUnknown* raster) {
    ComPtr<IRasterDatasetAccess> access = ComPtr<IUnknown>(raster).As<IRasterDatasetAccess>();
    ComPtr<IRasterDataset> dataset;
    if (!access || access->get_RasterDataset(dataset.Out()) != S_OK || !dataset) return {};
    ComPtr<IRaster> full;
    // The bands come from a raster made from the dataset, not from the raster passed in; the pixel
    // type is read from the latter.
    if (FAILED(dataset->CreateDefaultRaster(full.Out())) || !full) return {};
    return full.As<IRasterBandCollection>();
}

// The band's stored minimum and maximum in "%lf"; nothing without statistics.
bool StatisticsOf(IRasterBand* band, std::u16string& minimum, std::u16string& maximum) {
    VARIANT_BOOL has = VARIANT_FALSE;
    ComPtr<IRasterStatistics> statistics;
    if (FAILED(band->HasStatistics(&has)) || has == VARIANT_FALSE) return false;
    if (band->get_Statistics(statistics.Out()) != S_OK || !statistics) return false;
    double low = 0, high = 0;
    if (FAILED(statistics->get_Minimum(&low)) || FAILED(statistics->get_Maximum(&high)))
        return false;
    // The outputs are assigned only after both reads have succeeded, so a false result leaves the
    // caller's strings untouched.
    minimum = Utf8ToUtf16(FormatLf(low));
    maximum = Utf8ToUtf16(FormatLf(high));
    return true;
}

}  // namespace

std::optional<std::u16string> BuildBandValueRanges(const WCSBaseServer& server, IUnknown* raster,
                                                   BandRangesLayout layout) {
    if (server.m_rgbImagery || raster == nullptr) return std::nullopt;
    ComPtr<IRasterBandCollection> bands = DatasetBands(raster);
    if (!bands) return std::nullopt;
    LONG pixelType = PT_UNKNOWN;
    if (ComPtr<IRasterProps> props = ComPtr<IUnknown>(raster).As<IRasterProps>())
        props->get_PixelType(&pixelType);
    const std::u16string typeRange = AsciiToUtf16(PixelValueRange(pixelType));

    LONG count = 0;
    bands->get_Count(&count);
    std::u16string perBand, minimums, maximums;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IRasterBand> band;
        std::u16string minimum, maximum;
        bool measured = SUCCEEDED(bands->Item(i, band.Out())) && band &&
                        StatisticsOf(band.Get(), minimum, maximum);
        if (measured) {
            perBand += minimum + u" " + maximum + u";";
        } else {
            perBand += typeRange + u";";
            // "0 255" splits into "0" and "255". Without a blank the whole text becomes the
            // minimum and the maximum stays empty.
            std::size_t blank = typeRange.find(u' ');
            minimum = typeRange.substr(0, blank);
            maximum =
                blank == std::u16string::npos ? std::u16string() : typeRange.substr(blank + 1);
        }
        minimums += minimum + u" ";
        maximums += maximum + u" ";
    }
    // Two bands measured as 0 to 10 and 5 to 20 give "0.000000 10.000000;5.000000 20.000000;" per
    // band, or "0.000000 5.000000 ;10.000000 20.000000 " in the other layout.
    if (layout == BandRangesLayout::PerBand) return perBand;
    return minimums + u";" + maximums;
}
