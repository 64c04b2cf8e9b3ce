// One platform raster into one catalog entry.

#include <new>
#include <string>
#include <vector>

#include "host/core/log_sink.h"
#include "host/geometry/interfaces.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "server/catalog_identity.h"
#include "server/wcs_base_server.h"
#include "server/catalog_lists.h"
#include "server/catalog_formats.h"
#include "server/catalog_geographic_fallback.h"
#include "server/catalog_log.h"
#include "util/host_object.h"
#include "util/text_escape.h"

namespace {

constexpr LONG kGeographicCode = 4326;

LONG EpsgCode(IRasterProps* props) {
    ComPtr<ISpatialReference> reference;
    LONG code = 0;
    if (SUCCEEDED(props->get_SpatialReference(reference.Out())) && reference) reference->get_FactoryCode(&code);
    return code;
}

bool HasColormap(IUnknown* raster) {
    ComPtr<IRasterBandCollection> bands;
    ComPtr<IRasterBand> first;
    VARIANT_BOOL has = VARIANT_FALSE;
    return SUCCEEDED(QueryInterfaceAs(raster, bands.Out())) && bands && SUCCEEDED(bands->Item(0, first.Out())) &&
           first && SUCCEEDED(first->HasColormap(&has)) && has != VARIANT_FALSE;
}

// The three-band colour raster of a colormapped raster's dataset, or null.
ComPtr<IRaster> ExpandColormap(IUnknown* raster) {
    if (!HasColormap(raster)) return {};
    ComPtr<IRasterDatasetAccess> access;
    ComPtr<IRasterDataset> dataset;
    if (FAILED(QueryInterfaceAs(raster, access.Out())) || !access || access->get_RasterDataset(dataset.Out()) != S_OK ||
        !dataset)
        return {};
    ComPtr<IColormapToRgb> converter = CreateHostObject<IColormapToRgb>(CLSID_ColormapToRgb);
    ComPtr<IRaster> rgb;
    if (converter) converter->Convert(dataset.Get(), rgb.Out());
    return rgb;
}

}  // namespace

void WCSBaseServer::AddCoverage(std::u16string_view name, std::u16string_view description, IRaster* raster) {
    ComPtr<IRasterProps> props;
    if (raster == nullptr || FAILED(QueryInterfaceAs(raster, props.Out())) || !props) return;
    props->get_PixelType(&m_pixelType);
    LONG code = EpsgCode(props.Get());
    std::u16string coverageName = SanitizeCoverageName(name);
    if (code < 0) {
        LogCatalogMessage(*this, CatalogMessage::WrongCrs, kLogLevelInfo);
        return;
    }

    ComPtr<IRaster> source(raster);
    std::vector<std::u16string> bandNames;
    ComPtr<IRaster> rgb = m_rgbImagery && m_expandColormaps ? ExpandColormap(raster) : ComPtr<IRaster>();
    if (rgb) {
        // The colour bands are named Band_1 to Band_3, not after the class band they come from.
        source = rgb;
        bandNames = MakeBandNames(std::vector<std::u16string>(3));
    } else {
        bandNames = MakeBandNames(ReadBandDescriptions(source.Get()));
    }

    if (code == 0) {
        // Without an EPSG code the coverage is published in a geographic system; a raster that
        // cannot be fitted onto a sound geographic grid is not published.
        ComPtr<IRasterProps> sourceProps = source.As<IRasterProps>();
        if (!sourceProps || !ApplyGeographicFallback(*this, sourceProps.Get())) {
            LogCatalogMessage(*this, CatalogMessage::WrongCrs, kLogLevelInfo);
            return;
        }
        code = kGeographicCode;
    }

    IUnknown* kept = source.Get();
    AppendToCatalog(m_coverageSources, kept);
    kept->AddRef();
    AppendToCatalog(m_coverageCrsCodes, code);
    bool known = code == kGeographicCode;
    for (LONG native : m_nativeCrsCodes) known = known || native == code;
    if (!known) AppendToCatalog(m_nativeCrsCodes, code);
    AppendTextToCatalog(m_coverageSourceNames, coverageName);
    AppendTextToCatalog(m_coverageDescriptions, description);
    AppendTextToCatalog(m_coverageNames, coverageName);
    AppendTextToCatalog(m_coverageFormats, SupportedFormats(kept));
    m_bandNames.push_back(std::move(bandNames));
}
