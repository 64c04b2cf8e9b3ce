// One platform raster into one catalog entry.

#include <new>
#include <string>

#include "host/core/log_sink.h"
#include "host/geometry/interfaces.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "server/wcs_base_server.h"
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

// The catalog lists grow together; a list that cannot grow ends the build as exhausted memory.
template <class T>
void Append(BaseArray<T>& list, T value) {
    if (!list.Insert(value)) throw std::bad_alloc();
}

void AppendText(BaseArray<BSTR>& list, std::u16string_view text) {
    BSTR copy = SysAllocStringView(text);
    if (copy == nullptr) throw std::bad_alloc();
    if (!list.Insert(copy)) {
        SysFreeString(copy);
        throw std::bad_alloc();
    }
}

void AppendBandNames(BaseArray<BSTR>& names, IUnknown* raster) {
    ComPtr<IRasterBandCollection> bands;
    LONG count = 0;
    if (FAILED(QueryInterfaceAs(raster, bands.Out())) || !bands || FAILED(bands->get_Count(&count))) return;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IRasterBand> band;
        BSTR name = nullptr;
        if (SUCCEEDED(bands->Item(i, band.Out())) && band) band->get_Name(&name);
        zo::BString owned = zo::BString::Attach(name);
        AppendText(names, owned.View());
    }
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
    if (m_rgbImagery) {
        if (ComPtr<IRaster> rgb = ExpandColormap(raster)) {
            source = rgb;
            for (const char16_t* bandName : {u"Band_1", u"Band_2", u"Band_3"}) AppendText(m_bandNames, bandName);
        }
    }
    if (m_bandNames.Count() == 0) AppendBandNames(m_bandNames, source.Get());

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
    Append(m_coverageSources, kept);
    kept->AddRef();
    Append(m_coverageCrsCodes, code);
    bool known = code == kGeographicCode;
    for (LONG native : m_nativeCrsCodes) known = known || native == code;
    if (!known) Append(m_nativeCrsCodes, code);
    AppendText(m_coverageSourceNames, coverageName);
    AppendText(m_coverageDescriptions, description);
    AppendText(m_coverageNames, coverageName);
    AppendText(m_coverageFormats, SupportedFormats(kept));
}
