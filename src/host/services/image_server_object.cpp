// The server object of an image service: its information, views, data source and rendering over
// the service's GDAL rasters. The data source is never of the remote kind: every source here is
// a GDAL dataset, so IRemoteImageSource is not answered and a service is reached in service
// mode through a view.
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "host/com/bstr.h"
#include "host/com/com_guard.h"
#include "host/com/safearray.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/gdal_raster.h"
#include "host/raster/interfaces.h"
#include "host/raster/pixel_types.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "host/services/image_item_time.h"
#include "host/services/image_md_export.h"
#include "host/services/image_md_parts.h"
#include "host/services/image_render.h"
#include "host/services/image_service_info.h"
#include "host/services/image_source.h"
#include "host/services/server_object_base.h"
#include "host/services/service_log.h"
#include "host/services/service_objects.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "host/workspace/interfaces.h"

namespace {

std::u16string TextOf(BSTR text) { return std::u16string(BstrView(text)); }

// Why the views of a service cannot be shown over its source; empty when they can.
std::string ViewProblem(const ImageServiceDefinition& image, const ImageSource& source) {
    // Runs before a source is put to use, both at creation and on a refresh. The methods that look
    // up facts by a view's band numbers index the band list without a check and rely on this one.
    for (const auto& view : image.views) {
        const TemplateRaster* viewTemplate = source.FindTemplate(Utf8ToUtf16(view.processingTemplate));
        if (!view.processingTemplate.empty() && viewTemplate == nullptr)
            return "view " + view.name + " names no processing template of the service";
        // Bands are counted in the raster the view shows, which is its template's result if it
        // names one. With three bands, 1 to 3 pass, while 0 and 4 are refused.
        const size_t bandCount = (viewTemplate ? viewTemplate->facts : source.Facts()).bands.size();
        for (int band : view.bands)
            if (band < 1 || static_cast<size_t>(band) > bandCount)
                return "view " + view.name + " names band " + std::to_string(band) + ", which its raster does not have";
        // No numbers means that the view sets no extent. Four are read as xmin, ymin, xmax, ymax.
        if (view.extent.size() != 0 && view.extent.size() != 4)
            return "view " + view.name + " has an extent of other than four numbers";
    }
    return {};
}

// The newest modification time of the service's source files (the earliest time when none can
// be read).
std::filesystem::file_time_type SourceStamp(const ImageServiceDefinition& image) {
    auto newest = std::filesystem::file_time_type::min();
    // A copy of the list, so that the single path can be added without changing the definition.
    std::vector<std::filesystem::path> files = image.mosaic;
    if (!image.path.empty()) files.push_back(image.path);
    for (const auto& file : files) {
        std::error_code error;
        // The overload with an error code does not throw for a missing or locked file; such a file
        // is passed over and the others decide the stamp.
        const auto stamp = std::filesystem::last_write_time(file, error);
        if (!error && stamp > newest) newest = stamp;
    }
    return newest;
}

// The raster a request renders from: the source or a template, and its bands (1-based).
struct Rendition {
    // Null stands for the source itself. The pointer is obtained from the open ImageSource, so a
    // Rendition must not be kept across RefreshSource, which may replace that source.
    const TemplateRaster* processingTemplate = nullptr;
    std::vector<int> bands;
};

using ImageServerBase =
    ServerObjectBaseOf<IImageServiceOutputConfig, IImageServer, IImageServiceProperties,
                       IImageServiceInfoSource, IImageServiceViews, IImageServiceData,
                       IImageServiceItemCatalog, IImageServiceExport, IImageServiceTemplateProperties,
                       ITimeAwareService>;

// Keeps the open source and the selected view between calls: SelectView changes what later
// information, key properties and exports describe. GetServiceInfo and get_DataSource are the
// calls that look for changed source files; the others answer from the source that is open. Work
// that can throw runs inside GuardComCall, so that no C++ exception leaves through a COM method.
class ImageServerObject final : public ImageServerBase {
  public:
    // The definition is moved into its member first and the stamp is then computed from that
    // member, not from the emptied parameter.
    ImageServerObject(std::u16string_view configurationName, ImageServiceDefinition definition,
                      std::unique_ptr<ImageSource> source, const OutputDirectories& output, ImageMdParts md)
        : ImageServerBase(configurationName, u"ImageServer", output),
          m_configurationName(configurationName),
          m_definition(std::move(definition)),
          m_source(std::move(source)),
          m_sourceStamp(SourceStamp(m_definition)),
          m_md(std::move(md)) {}

    // --- IImageServiceProperties
    HRESULT get_RefreshPerActivation(VARIANT_BOOL* refresh) override {
        if (refresh == nullptr) return E_POINTER;
        *refresh = m_definition.refreshPerActivation ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // --- IImageServiceInfoSource
    HRESULT GetServiceInfo(IImageServiceInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        return GuardComCall([&] {
            // Has to come before CurrentState, which reads the facts of whatever source is open.
            RefreshSource();
            return CreateImageServiceInfo(CurrentState(), info);
        });
    }

    // --- IImageServiceViews
    HRESULT get_ViewRequired(VARIANT_BOOL* required) override {
        if (required == nullptr) return E_POINTER;
        *required = m_definition.viewRequired ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ViewNames(IStringList** names) override {
        if (names == nullptr) return E_POINTER;
        *names = nullptr;
        return GuardComCall([&]() -> HRESULT {
            ComPtr<IStringList> list;
            HRESULT hr = ZoCreateInstance(CLSID_StringList, IStringList::Iid, list.OutVoid());
            for (const auto& view : m_definition.views) {
                // Tested at the top of the loop so that a failed creation is caught before the
                // null list is used. The test after the loop covers the last Add and a service
                // without views.
                if (FAILED(hr)) return hr;
                hr = list->Add(Utf8ToUtf16(view.name).c_str());
            }
            if (FAILED(hr)) return hr;
            *names = list.Detach();
            return S_OK;
        });
    }
    HRESULT SelectView(BSTR viewId) override {
        return GuardComCall([&]() -> HRESULT {
            const std::u16string name = TextOf(viewId);
            // An empty name drops the view and returns to the whole source. An unknown name ends
            // in E_INVALIDARG below and leaves the earlier choice in force.
            if (name.empty()) {
                m_view.reset();
                return S_OK;
            }
            for (size_t i = 0; i < m_definition.views.size(); ++i) {
                if (EqualsIgnoreAsciiCase(name, Utf8ToUtf16(m_definition.views[i].name))) {
                    m_view = i;
                    return S_OK;
                }
            }
            return E_INVALIDARG;
        });
    }

    // --- IImageServiceData
    HRESULT get_DataSource(IUnknown** source) override {
        if (source == nullptr) return E_POINTER;
        *source = nullptr;
        return GuardComCall([&]() -> HRESULT {
            // A refresh may drop the cached data source, so it has to run before EnsureDataSource
            // decides whether one must be built.
            RefreshSource();
            HRESULT hr = EnsureDataSource();
            if (FAILED(hr)) return hr;
            return m_dataSource->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(source));
        });
    }
    HRESULT get_MultidimensionalInfo(IMultidimensionalInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        return GuardComCall([&] { return m_md.Info(info); });
    }
    HRESULT get_KeyProperties(IPropertySet** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = nullptr;
        return GuardComCall([&] { return MakeKeyProperties(ViewRendition(), properties); });
    }

    // --- IImageServiceItemCatalog
    HRESULT get_Raster(IRaster** raster) override {
        if (raster == nullptr) return E_POINTER;
        *raster = nullptr;
        return GuardComCall([&]() -> HRESULT {
            // Makes no refresh, so the raster comes from the same data source that get_DataSource
            // last gave out, or from a new one over the open source.
            HRESULT hr = EnsureDataSource();
            if (FAILED(hr)) return hr;
            ComPtr<IRasterDataset> dataset = m_dataSource.As<IRasterDataset>();
            if (!dataset) return E_FAIL;
            return dataset->CreateDefaultRaster(raster);
        });
    }
    HRESULT get_Table(IUnknown** table) override {
        if (table == nullptr) return E_POINTER;
        *table = nullptr;
        return GuardComCall([&] { return m_md.Table(table); });
    }

    // --- IImageServiceExport
    HRESULT ExportImage(IImageRequest* request, SAFEARRAY** bytes) override {
        if (bytes == nullptr) return E_POINTER;
        *bytes = nullptr;
        if (request == nullptr) return E_INVALIDARG;
        return GuardComCall([&] { return Render(*request, bytes); });
    }
    HRESULT GetTemplateResultInfo(IProcessingTemplate* processingTemplate, LONG* bandCount,
                                  LONG* pixelType) override {
        if (bandCount == nullptr || pixelType == nullptr) return E_POINTER;
        return GuardComCall([&]() -> HRESULT {
            std::optional<Rendition> rendition = TemplateRendition(processingTemplate);
            // A null template or an unknown name is an answer and not an error: S_FALSE, with both
            // outputs left as the caller had them. Callers must therefore test for S_OK and not
            // just for success.
            if (!rendition) return S_FALSE;
            *bandCount = static_cast<LONG>(rendition->bands.size());
            *pixelType = PixelTypeOf(*rendition);
            return S_OK;
        });
    }
    HRESULT GetTemplateNoDataValue(IProcessingTemplate* processingTemplate, VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        return GuardComCall([&]() -> HRESULT {
            std::optional<Rendition> rendition = TemplateRendition(processingTemplate);
            // The variant stays empty from the VariantInit above.
            if (!rendition) return S_FALSE;
            return NoDataVariant(NoDataOf(*rendition), value);
        });
    }
    HRESULT TimeToWhereClause(IUnknown* time, BSTR* where) override {
        if (where == nullptr) return E_POINTER;
        *where = nullptr;
        return GuardComCall([&]() -> HRESULT { return TimeClause(time, where); });
    }

    // --- IImageServiceTemplateProperties
    HRESULT GetTemplateKeyProperties(IProcessingTemplate* processingTemplate, IPropertySet** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = nullptr;
        return GuardComCall([&]() -> HRESULT {
            std::optional<Rendition> rendition = TemplateRendition(processingTemplate);
            if (!rendition) return S_FALSE;
            return MakeKeyProperties(*rendition, properties);
        });
    }

    // --- ITimeAwareService
    HRESULT get_SupportsTime(VARIANT_BOOL* supported) override {
        if (supported == nullptr) return E_POINTER;
        *supported = m_definition.hasTime ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ServiceTime(IServiceTime** time) override {
        if (time == nullptr) return E_POINTER;
        *time = nullptr;
        // A service without time succeeds with a null result, so callers have to test the pointer
        // as well as the return code.
        if (!m_definition.hasTime) return S_OK;
        return GuardComCall([&]() -> HRESULT {
            ComPtr<ITimeExtent> extent;
            ComPtr<ITimeReference> reference;
            ComPtr<IServiceTime> serviceTime;
            // Each step runs if the one before it succeeded. The result is nested: the extent goes
            // into the time reference, and that into the service time.
            HRESULT hr = MakeTimeExtent(m_definition.time.start, m_definition.time.end, extent.Out());
            if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_TimeReference, ITimeReference::Iid, reference.OutVoid());
            if (SUCCEEDED(hr)) hr = reference->put_ValidExtent(extent.Get());
            if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_ServiceTime, IServiceTime::Iid, serviceTime.OutVoid());
            if (SUCCEEDED(hr)) hr = serviceTime->putref_TimeReference(reference.Get());
            if (FAILED(hr)) return hr;
            *time = serviceTime.Detach();
            return S_OK;
        });
    }

  private:
    const ImageViewDefinition* View() const {
        // Null when no view is selected, which callers take to mean the source without any
        // narrowing.
        return m_view ? &m_definition.views[*m_view] : nullptr;
    }

    const ImageRasterFacts& FactsOf(const Rendition& rendition) const {
        return rendition.processingTemplate ? rendition.processingTemplate->facts : m_source->Facts();
    }
    bool IsElevation(const Rendition& rendition) const {
        // A template's result is not treated as heights, even in an elevation service: it keeps
        // its own pixel type and is not scaled to fixed point.
        return m_definition.dataType == kImageDataElevation && rendition.processingTemplate == nullptr;
    }

    // Every band of the source, or of the template.
    Rendition WholeRendition(const TemplateRaster* processingTemplate) const {
        Rendition rendition;
        // Has to be set before FactsOf is called, which chooses between template and source by
        // this pointer.
        rendition.processingTemplate = processingTemplate;
        const int count = static_cast<int>(FactsOf(rendition).bands.size());
        // Band numbers start at 1 as in GDAL, so a raster of three bands gives {1, 2, 3}.
        for (int band = 1; band <= count; ++band) rendition.bands.push_back(band);
        return rendition;
    }

    // What the service shows without a template named in the request: the selected view (its
    // template and bands), or the whole source.
    Rendition ViewRendition() const {
        const ImageViewDefinition* view = View();
        if (view == nullptr) return WholeRendition(nullptr);
        // ViewProblem has refused views with an unknown template name, so a null result here means
        // that the view shows the source.
        Rendition rendition = WholeRendition(m_source->FindTemplate(Utf8ToUtf16(view->processingTemplate)));
        // The view's list replaces the full one and keeps its order: {4, 3, 2} makes the raster's
        // band 4 the first band of the service.
        if (!view->bands.empty()) rendition.bands = view->bands;
        return rendition;
    }

    // The rendition a named template gives; the name "None" gives the view's own. Nothing for a
    // name that names no template of the service.
    std::optional<Rendition> TemplateRendition(IProcessingTemplate* processingTemplate) const {
        if (processingTemplate == nullptr) return std::nullopt;
        zo::BString name;
        processingTemplate->get_Name(name.Out());
        // Tested before the lookup, so a template of the service that is itself called "None"
        // cannot be reached by its name.
        if (EqualsIgnoreAsciiCase(name.View(), u"None")) return ViewRendition();
        const TemplateRaster* found = m_source->FindTemplate(name.View());
        if (found == nullptr) return std::nullopt;
        // If the view shows one template with band 2, asking for that template gives band 2, while
        // asking for another gives all bands of that other one. The comparison is by pointer,
        // which works because both come from the same source.
        const Rendition view = ViewRendition();
        // The view's band choice holds for the view's own template only.
        return view.processingTemplate == found ? view : WholeRendition(found);
    }

    // The band a rendition's pixel type is taken from: its first (the bands of one source or
    // template share their type; a mixed source is delivered in the type of its first band).
    const ImageBandFacts& TypeBand(const Rendition& rendition) const {
        // Turns the 1-based band number into an index: for {4, 3, 2} it is index 3. An empty list
        // falls back to index 0, so the raster needs at least one band.
        return FactsOf(rendition).bands[static_cast<size_t>(rendition.bands.empty() ? 0 : rendition.bands.front() - 1)];
    }

    LONG PixelTypeOf(const Rendition& rendition) const {
        // Raw elevation leaves as 32-bit fixed-point integers, so the integer type is reported
        // whatever type the source stores.
        return IsElevation(rendition) ? PT_LONG : TypeBand(rendition).pixelType;
    }

    std::vector<std::optional<double>> NoDataOf(const Rendition& rendition) const {
        std::vector<std::optional<double>> values;
        // One entry per band in the rendition's order, so positions match the delivered bands. An
        // empty entry marks a band without a no-data value.
        for (int band : rendition.bands) values.push_back(FactsOf(rendition).bands[static_cast<size_t>(band - 1)].noData);
        return values;
    }

    ImageServiceState CurrentState() const {
        // Reference system, extent and cell size are taken from the source even when the view
        // shows a template. Band count, pixel type and no-data values follow the rendition.
        const ImageRasterFacts& source = m_source->Facts();
        const Rendition rendition = ViewRendition();
        ImageServiceState state;
        // A configured name wins over the configuration's own name, which fills in when the other
        // is empty.
        state.name = Utf8ToUtf16(m_definition.name.empty() ? Utf16ToUtf8(m_configurationName) : m_definition.name);
        state.description = Utf8ToUtf16(m_definition.description);
        state.wkt = source.wkt;
        const auto& gt = source.geoTransform;
        // Applies the geotransform to the pixel corner opposite the origin. With gt[0] = 500000,
        // gt[1] = 10, gt[2] = 0 and a width of 200, x1 is 502000.
        const double x0 = gt[0], x1 = gt[0] + gt[1] * source.width + gt[2] * source.height;
        // In a north-up raster gt[5] is negative: from gt[3] = 4000000 with gt[5] = -10, gt[4] = 0
        // and a height of 100, y1 is 3999000. It lies below y0, which is why the ends are sorted
        // afterwards.
        const double y0 = gt[3], y1 = gt[3] + gt[4] * source.width + gt[5] * source.height;
        state.xmin = std::min(x0, x1);
        state.xmax = std::max(x0, x1);
        state.ymin = std::min(y0, y1);
        state.ymax = std::max(y0, y1);
        // A view with an extent replaces the one computed above. The cell size below is not
        // affected by it.
        if (const ImageViewDefinition* view = View(); view && view->extent.size() == 4) {
            state.xmin = view->extent[0];
            state.ymin = view->extent[1];
            state.xmax = view->extent[2];
            state.ymax = view->extent[3];
        }
        // Reported as sizes, without the sign that the direction of rows or columns gives the
        // geotransform.
        state.cellX = std::abs(gt[1]);
        state.cellY = std::abs(gt[5]);
        state.bandCount = static_cast<LONG>(rendition.bands.size());
        state.pixelType = PixelTypeOf(rendition);
        state.dataType = m_definition.dataType;
        state.noData = NoDataOf(rendition);
        state.templateCoverages = m_definition.templateCoverages;
        // Lists the templates of the whole service, whichever view is selected.
        for (const auto& processingTemplate : m_definition.templates)
            state.templateNames.push_back(Utf8ToUtf16(processingTemplate.name));
        state.hasTime = m_definition.hasTime;
        state.time = m_definition.time;
        return state;
    }

    HRESULT MakeKeyProperties(const Rendition& rendition, IPropertySet** properties) const {
        ComPtr<IPropertySet> keys;
        HRESULT hr = ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, keys.OutVoid());
        if (FAILED(hr)) return hr;
        // One element per band, in the rendition's order.
        SAFEARRAY* bands = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(rendition.bands.size()));
        if (bands == nullptr) return E_OUTOFMEMORY;
        zo::Variant value;
        value.Get()->vt = VT_ARRAY | VT_UNKNOWN;
        // The array is put into the variant as soon as it exists, so the returns below carry no
        // clean-up code for it.
        value.Get()->parray = bands;
        for (size_t i = 0; i < rendition.bands.size(); ++i) {
            ComPtr<IPropertySet> band;
            hr = ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, band.OutVoid());
            if (FAILED(hr)) return hr;
            const std::string& description =
                FactsOf(rendition).bands[static_cast<size_t>(rendition.bands[i] - 1)].description;
            // A band without a description still gets its property set, just without a name, so
            // that element i goes with band i of the rendition.
            if (!description.empty()) {
                zo::BString name(kBandPropertyBandName);
                zo::Variant text(Utf8ToUtf16(description));
                band->SetProperty(name.Get(), *text.Get());
            }
            const LONG index = static_cast<LONG>(i);
            // SafeArrayPutElement takes a reference of its own, so the local pointer may let go of
            // the band at the end of the turn.
            hr = SafeArrayPutElement(bands, &index, band.Get());
            if (FAILED(hr)) return hr;
        }
        zo::BString name(kKeyPropertyBandProperties);
        hr = keys->SetProperty(name.Get(), *value.Get());
        if (FAILED(hr)) return hr;
        *properties = keys.Detach();
        return S_OK;
    }

    // A service whose data may change between activations opens its source again when a source
    // file changed since it was opened. A source that cannot be opened again (yet), or no longer
    // fits the templates and views, is logged and the open one kept.
    void RefreshSource() {
        if (!m_definition.refreshPerActivation) return;
        // Taken before the files are opened. A file written while the source is being opened then
        // has a newer time than the stored stamp, and the next call opens the source again.
        const auto stamp = SourceStamp(m_definition);
        // Any difference counts, not just a newer time: when the newest of several files is
        // removed, the stamp goes back.
        if (stamp == m_sourceStamp) return;
        std::unique_ptr<ImageSource> reopened;
        std::string problem;
        // From here on the text in problem alone decides. Open has to fill it when it fails; when
        // Open succeeds, ViewProblem sets it, to nothing if the views fit the new source.
        if (SUCCEEDED(ImageSource::Open(m_definition, reopened, problem))) problem = ViewProblem(m_definition, *reopened);
        if (!problem.empty()) {
            // Tried again at the next call: the process notices a changed file within seconds.
            LogServiceProblem("image service " + Utf16ToUtf8(m_configurationName) + " keeps its source: " + problem);
            // m_sourceStamp keeps its old value here, and that difference is what makes the next
            // call try again.
            return;
        }
        m_sourceStamp = stamp;
        // The cached data source was built on the handle of the old source. Left in place, it
        // would go on being given out after the change.
        m_dataSource.Reset();
        m_source = std::move(reopened);
    }

    HRESULT EnsureDataSource() {
        // Built at the first need and then reused, so repeated calls give out the same object
        // until a refresh drops it.
        if (m_dataSource) return S_OK;
        // A shared handle, so a data source that a client still holds keeps its dataset alive when
        // RefreshSource replaces m_source.
        std::shared_ptr<DatasetHandle> handle = m_source->Handle();
        DatasetEntry entry;
        // A mosaic or a source with an assigned reference system lives in memory; it is named
        // after the service.
        if (!m_source->IsFileBased()) entry.name = m_configurationName;
        entry.type = m_definition.mosaic.empty() ? DT_RasterFile : DT_MosaicDefinition;
        // A cube's NetCDF answers are cubes themselves.
        if (m_md.cube) entry.cubeWriter = MakeCubeWriter(m_md.cube);
        ComPtr<IRasterDataset2> dataset = MakeGdalRasterDataset(std::move(handle), std::move(entry));
        if (!dataset) return E_OUTOFMEMORY;
        m_dataSource = dataset.As<IUnknown>();
        return m_dataSource ? S_OK : E_FAIL;
    }

    HRESULT Render(IImageRequest& request, SAFEARRAY** bytes) {
        // Processing template: the request's, else the view's.
        ComPtr<IProcessingTemplate> named;
        // The result is not tested because named stays null when there is no template, and the
        // next line takes that as the view's case.
        request.get_ProcessingTemplate(named.Out());
        std::optional<Rendition> rendition = named ? TemplateRendition(named.Get()) : ViewRendition();
        if (!rendition) return LogServiceRequestProblem("the processing template names no template of the service");

        // Bands: zero-based indexes into the rendition's bands.
        Rendition chosen = *rendition;
        ComPtr<ILongList> bandIds;
        request.get_BandIds(bandIds.Out());
        LONG count = 0;
        // A missing list, a failed count and an empty list all mean the same: all bands of the
        // rendition.
        if (bandIds && SUCCEEDED(bandIds->get_Count(&count)) && count > 0) {
            chosen.bands.clear();
            for (LONG i = 0; i < count; ++i) {
                // Starts at -1 so that an element that cannot be read is refused as out of range
                // and not taken for band 0.
                LONG id = -1;
                bandIds->get_Element(i, &id);
                if (id < 0 || static_cast<size_t>(id) >= rendition->bands.size())
                    return LogServiceRequestProblem("band id " + std::to_string(id) + " is out of range");
                // Ids count within the rendition, not within the raster. If the view has the bands
                // {4, 3, 2}, the ids 0 and 2 select the raster's bands 4 and 2.
                chosen.bands.push_back(rendition->bands[static_cast<size_t>(id)]);
            }
        }

        RenderRequest render;
        render.bands = chosen.bands;
        // Described by the rendition before the band choice: the type the caller is told of.
        render.type = TypeBand(*rendition).type;
        // A getter that fails leaves 0, and RenderImage refuses a width or height below 1, so the
        // sizes need no test here.
        LONG width = 0, height = 0, interpolation = 0;
        request.get_Width(&width);
        request.get_Height(&height);
        request.get_Interpolation(&interpolation);
        render.width = width;
        render.height = height;
        // Must be refused here, because the renderer would quietly take an unknown number for
        // nearest neighbour.
        if (interpolation < 0 || interpolation > 2) return LogServiceRequestProblem("unknown interpolation");
        render.resampling = interpolation;

        zo::BString format;
        request.get_FormatName(format.Out());
        // There is no default format: a request without a name falls through to the refusal at the
        // end, like an unknown one. The comparison ignores ASCII case.
        if (EqualsIgnoreAsciiCase(format.View(), u"none"))
            render.output = RenderOutput::Raw;
        else if (EqualsIgnoreAsciiCase(format.View(), u"TIFF"))
            render.output = RenderOutput::Tiff;
        else if (EqualsIgnoreAsciiCase(format.View(), u"PNG"))
            render.output = RenderOutput::Png;
        else if (EqualsIgnoreAsciiCase(format.View(), u"JPEG"))
            render.output = RenderOutput::Jpeg;
        else
            return LogServiceRequestProblem("format " + format.ToUtf8() + " is not rendered");
        // Depends on the template and not on the bands, so choosing bands does not change how
        // heights are delivered.
        if (IsElevation(chosen)) render.values = RenderValues::FixedPointElevation;

        // Fills in the extent and the target reference system. A bad area is refused before any
        // raster is opened for the request.
        HRESULT hr = RequestArea(request, render);
        if (FAILED(hr)) return hr;
        // A selection over the item catalog renders the first item it selects, in the type the
        // service is described with.
        ComPtr<IMosaicRule> rule;
        request.get_MosaicRule(rule.Out());
        // Has to stay in scope until RenderImage returns, because the raster is reached through
        // it.
        SelectedItem item;
        hr = OpenSelectedItem(m_md, rule.Get(), m_source->Facts().wkt, item);
        if (FAILED(hr)) return LogServiceRequestProblem("the selection names no item of the catalog");
        // S_OK means that an item was selected. Any other success code means that no selection
        // applies, and the service's own raster is rendered further down.
        if (hr == S_OK) {
            // An item that stands for a single band replaces the request's choice, so the result
            // has one band whatever ids were asked for.
            if (item.band > 0) render.bands = {item.band};
            // The earlier range check was made against the rendition, while the item is a
            // different raster and may have fewer bands.
            for (int band : render.bands)
                if (band > item.Raster().GetRasterCount()) return LogServiceRequestProblem("the item lacks a band");
            return RenderImage(item.Raster(), render, bytes);
        }
        // Carries the ownership that the bare raster pointer lacks, so it is declared out here to
        // last through the rendering.
        std::shared_ptr<void> keep;
        GDALDataset* raster = nullptr;
        hr = m_source->OpenRaster(chosen.processingTemplate, keep, raster);
        if (FAILED(hr)) return hr;
        return RenderImage(*raster, render, bytes);
    }

    // The request's area in its output reference system.
    HRESULT RequestArea(IImageRequest& request, RenderRequest& render) const {
        ComPtr<IEnvelope> extent;
        request.get_Extent(extent.Out());
        if (!extent) return LogServiceRequestProblem("the request has no extent");
        ComPtr<IEnvelope> area;
        // Project changes an envelope in place, and the request shares its extent with the caller.
        // Working on a clone leaves the caller's object as it was.
        HRESULT hr = extent->Clone(area.Out());
        if (FAILED(hr)) return hr;
        ComPtr<ISpatialReference> target;
        request.get_SpatialReference(target.Out());
        ComPtr<ISpatialReference> own;
        area->get_SpatialReference(own.Out());
        // Projects if both systems are known and differ: with an extent in WGS 84 and a Web
        // Mercator target, longitudes 0 to 10 become x from 0 to about 1113195. If either system
        // is missing, the coordinates are taken as they stand.
        if (target && own) {
            // Starts as different, so a comparison that fails leads to a projection and not to
            // coordinates used in the wrong system.
            VARIANT_BOOL same = VARIANT_FALSE;
            target->IsSame(own.Get(), &same);
            if (same == VARIANT_FALSE && FAILED(area->Project(target.Get())))
                return LogServiceRequestProblem("the request extent cannot be projected");
        }
        // The output system is the requested one, else the extent's own, else the source's, which
        // is filled in at the end.
        if (!target) target = own;
        // Starts as empty, so an envelope that cannot answer is refused.
        VARIANT_BOOL empty = VARIANT_TRUE;
        area->get_IsEmpty(&empty);
        area->QueryCoords(&render.xmin, &render.ymin, &render.xmax, &render.ymax);
        // The finite tests are needed beside the comparisons: a projection can give infinities,
        // and with NaN a test such as xmin >= xmax is false and would let the extent pass. Equal
        // ends are refused too, since a line or a point has no area to divide into cells.
        if (empty != VARIANT_FALSE || !std::isfinite(render.xmin) || !std::isfinite(render.ymin) ||
            !std::isfinite(render.xmax) || !std::isfinite(render.ymax) || render.xmin >= render.xmax ||
            render.ymin >= render.ymax)
            return LogServiceRequestProblem("the request extent is empty");
        if (target) {
            zo::BString wkt;
            if (FAILED(target->ExportToWkt(wkt.Out())))
                return LogServiceRequestProblem("the request reference system cannot be used");
            render.targetWkt = wkt.ToUtf8();
        } else {
            render.targetWkt = m_source->Facts().wkt;
        }
        return S_OK;
    }

    HRESULT TimeClause(IUnknown* time, BSTR* where) const {
        ComPtr<ITimeInstant> instant;
        ComPtr<ITimeExtent> extent;
        // The extent is queried if the object is not an instant, so after this test exactly one of
        // the two pointers is set.
        if (time == nullptr ||
            (FAILED(QueryInterfaceAs(time, instant.Out())) && FAILED(QueryInterfaceAs(time, extent.Out()))))
            return E_INVALIDARG;
        // Comes after the argument check, so a wrong object is refused here too. A service without
        // time gives an empty clause and S_FALSE, which still counts as success and leaves the
        // caller a string to free.
        if (!m_definition.hasTime) {
            *where = SysAllocStringView(u"");
            return *where ? S_FALSE : E_OUTOFMEMORY;
        }
        ComPtr<ITime> start, end;
        if (instant) {
            if (FAILED(instant->get_Time(start.Out()))) return E_INVALIDARG;
            // An instant becomes a range whose two ends are the same time.
            end = start;
        } else {
            // The results are not tested: an end that cannot be read stays null, and
            // CreateTimeDefinition treats null as open.
            extent->get_StartTime(start.Out());
            extent->get_EndTime(end.Out());
        }
        // The same form as the clauses of multidimensional selections.
        ComPtr<IMultidimensionalDefinition> definition;
        HRESULT hr = CreateTimeDefinition(start.Get(), end.Get(), definition.Out());
        if (FAILED(hr)) return hr;
        return RasterUtil::ConstructQueryExpression(definition.Get(), nullptr, nullptr, nullptr, where);
    }

    // A definition over the time dimension from start to end (either may be open).
    static HRESULT CreateTimeDefinition(ITime* start, ITime* end, IMultidimensionalDefinition** definition) {
        ComPtr<IMultidimensionalDefinition> made;
        ComPtr<IDimensionDefinition> dimension;
        ComPtr<IDoubleList> lows, highs;
        HRESULT hr = ZoCreateInstance(CLSID_MultidimensionalDefinition, IMultidimensionalDefinition::Iid,
                                      made.OutVoid());
        if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_DimensionDefinition, IDimensionDefinition::Iid, dimension.OutVoid());
        if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, lows.OutVoid());
        if (SUCCEEDED(hr)) hr = ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, highs.OutVoid());
        if (FAILED(hr)) return hr;
        DATE low = -1e300, high = 1e300;  // an open end reaches every date on its side
        // OLE dates count days from 30 December 1899, so noon on 1 January 2000 is 36526.5. If the
        // call fails, the open limit set above should remain in place.
        if (start) start->get_OleDate(&low);
        if (end) end->get_OleDate(&high);
        zo::BString name(u"StdTime");
        dimension->put_DimensionName(name.Get());
        lows->Add(low);
        highs->Add(high);
        // One value in each list makes a single range, lower end first. The lists are attached by
        // reference, and the variable name is left empty.
        dimension->putref_Values(lows.Get());
        dimension->putref_UpperValues(highs.Get());
        hr = made->Add(dimension.Get());
        if (FAILED(hr)) return hr;
        *definition = made.Detach();
        return S_OK;
    }

    // Logs the reason and returns the error code in one step, so a failed check can end its method
    // with a single return.
    static HRESULT LogServiceRequestProblem(const std::string& message) {
        LogServiceProblem("image request refused: " + message);
        return E_INVALIDARG;
    }

    std::u16string m_configurationName;
    ImageServiceDefinition m_definition;
    std::unique_ptr<ImageSource> m_source;
    // Must stay declared after m_definition: members are initialised in the order of their
    // declaration, and the constructor computes this stamp from the definition.
    std::filesystem::file_time_type m_sourceStamp;
    ImageMdParts m_md;
    // Index into m_definition.views, empty while no view is selected.
    std::optional<size_t> m_view;
    // Null until EnsureDataSource builds it, and null again after RefreshSource has replaced the
    // source.
    ComPtr<IUnknown> m_dataSource;
};

}  // namespace

HRESULT CreateImageServerObject(std::u16string_view configurationName, const ImageServiceDefinition& image,
                                const OutputDirectories& output, IServerObject** serverObject) {
    if (serverObject == nullptr) return E_POINTER;
    *serverObject = nullptr;
    return GuardComCall([&]() -> HRESULT {
        std::unique_ptr<ImageSource> source;
        std::string problem;
        // A local copy, because the service time may be filled in below while the caller's
        // definition is const.
        ImageServiceDefinition definition = image;
        ImageMdParts md;
        // Comes first because the catalog's time is worked out from md, and the definition should
        // be complete before the source is opened with it.
        HRESULT hr = OpenImageMdParts(definition, md, problem);
        // Dated items give the service its time unless the configuration sets one.
        if (SUCCEEDED(hr) && !definition.hasTime) {
            if (std::optional<ImageTimeDefinition> time = ItemCatalogTime(definition.catalog, md)) {
                definition.hasTime = true;
                definition.time = *time;
            }
        }
        if (SUCCEEDED(hr)) hr = ImageSource::Open(definition, source, problem);
        // One branch serves both opening steps, since a failure of the first skips the second and
        // both explain themselves through problem.
        if (FAILED(hr)) {
            LogServiceProblem("image service " + Utf16ToUtf8(configurationName) + ": " + problem);
            return hr;
        }
        // Possible at this point and not earlier, because the band counts of source and templates
        // are known once the source is open. A view that does not fit stops the service from being
        // created, whereas on a later refresh it merely keeps the old source.
        const std::string viewProblem = ViewProblem(definition, *source);
        if (!viewProblem.empty()) {
            LogServiceProblem("image service " + Utf16ToUtf8(configurationName) + ": " + viewProblem);
            return E_INVALIDARG;
        }
        // The source and the multidimensional parts are handed over to the new object, so neither
        // may be used here afterwards.
        auto created = MakeComInterface<IServerObject, ImageServerObject>(configurationName, definition,
                                                                          std::move(source), output, std::move(md));
        if (!created) return E_OUTOFMEMORY;
        *serverObject = created.Detach();
        return S_OK;
    });
}
