// The catalog of WCSImageServer: the image service as one coverage it renders itself (service
// mode), or its raster dataset followed by one coverage per processing template (dataset mode).

#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/com/com_guard.h"
#include "host/core/log_sink.h"
#include "host/core/object_factory.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "host/workspace/interfaces.h"
#include "server/catalog_identity.h"
#include "server/catalog_lists.h"
#include "server/catalog_log.h"
#include "sources/image_grid.h"
#include "sources/image_request.h"
#include "sources/wcs_image_server.h"
#include "util/text_escape.h"

namespace {

constexpr LONG kGeographicCode = 4326;
constexpr LONG kSigned32 = 8;
constexpr LONG kFloat32 = 9;
constexpr LONG kFloat64 = 10;

bool IsFloat(LONG pixelType) { return pixelType == kFloat32 || pixelType == kFloat64; }

// The band names of key properties; "Band_N" where a band has none.
std::vector<std::u16string> BandNamesOf(IPropertySet* keys, LONG bandCount) {
    // One entry per band, empty until a name is found; a negative band count gives an empty list
    // instead of a huge size.
    std::vector<std::u16string> descriptions(static_cast<std::size_t>(bandCount > 0 ? bandCount : 0));
    for (LONG band = 0; keys != nullptr && band < bandCount; ++band) {
        ComPtr<IPropertySet> properties;
        // A band whose properties cannot be read is skipped but keeps its empty entry, so the
        // names after it stay at their own band's index.
        if (RasterKeyPropertiesHelper::GetBandProperties(keys, band, properties.Out()) != S_OK || !properties)
            continue;
        zo::BString key(kBandPropertyBandName);
        zo::Variant name;
        if (SUCCEEDED(properties->GetProperty(key.Get(), name.Out())) && name.IsText())
            descriptions[static_cast<std::size_t>(band)] = std::u16string(name.Text());
    }
    return MakeBandNames(descriptions);
}

// The names of the service's bands, from its key properties.
std::vector<std::u16string> ServiceBandNames(IImageServer* service, LONG bandCount) {
    ComPtr<IImageServiceData> data = ComPtr<IImageServer>(service).As<IImageServiceData>();
    ComPtr<IPropertySet> keys;
    // The result is not checked: if keys stays null, BandNamesOf skips its loop and each band gets
    // its default name.
    if (data) data->get_KeyProperties(keys.Out());
    return BandNamesOf(keys.Get(), bandCount);
}

// The names of a processing template's output bands, from the template's key properties.
std::vector<std::u16string> TemplateBandNames(IImageServer* service, IProcessingTemplate* processing,
                                              LONG bandCount) {
    auto properties = ComPtr<IImageServer>(service).As<IImageServiceTemplateProperties>();
    ComPtr<IPropertySet> keys;
    // Anything but S_OK drops the keys, so the bands fall back to default names.
    if (properties && processing != nullptr &&
        properties->GetTemplateKeyProperties(processing, keys.Out()) != S_OK)
        keys.Reset();
    return BandNamesOf(keys.Get(), bandCount);
}

// What a processing template puts out, and the names of its output bands; nothing when the
// service names no such template.
struct TemplateResult {
    ImageLayout layout;
    std::vector<std::u16string> bandNames;
};

std::optional<TemplateResult> QueryTemplateResult(const WCSImageServer& server, std::u16string_view name) {
    ComPtr<IProcessingTemplate> processing = MakeProcessingTemplate(name);
    // The layout comes first because its band count, which may differ from the service's, sets the
    // length of the name list.
    std::optional<ImageLayout> layout = TemplateResultLayout(server, processing.Get());
    if (!layout) return std::nullopt;
    return TemplateResult{*layout, TemplateBandNames(server.m_imageServer.Get(), processing.Get(), layout->bands)};
}

// Gives -1 for a null reference or a failed call and passes 0 through. BuildServiceCoverage tells
// the two apart: 0 means a reference system without a code, which it tries to move to WGS 84,
// while a negative code ends the build.
LONG FactoryCodeOf(ISpatialReference* reference) {
    // A service without a reference system cannot be projected at all.
    LONG code = -1;
    if (reference != nullptr && FAILED(reference->get_FactoryCode(&code))) code = -1;
    return code;
}

// Without a grid nothing on the server changes and the result is false. m_gridExtent must already
// exist, since its corners are overwritten in place.
bool ApplyGrid(WCSImageServer& server, const std::optional<ServiceGrid>& grid) {
    if (!grid) return false;
    server.m_gridExtent->PutCoords(grid->xmin, grid->ymin, grid->xmax, grid->ymax);
    server.m_gridColumns = grid->columns;
    server.m_gridRows = grid->rows;
    return true;
}

// Takes the extent and cell size from the server and writes the snapped corners, columns and rows
// back, so it has to run again whenever either of them changes.
bool SnapGrid(WCSImageServer& server) {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    server.m_gridExtent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    return ApplyGrid(server, SnapServiceGrid(xmin, ymin, xmax, ymax, server.m_cellSizeX, server.m_cellSizeY));
}

// A CRS without EPSG code: the grid in WGS 84 degrees with a square cell, the mean of the cell
// size expressed there.
bool MoveGridToGeographic(WCSImageServer& server) {
    if (!server.m_wgs84) return false;
    // The cell size is converted while m_gridExtent is still in its own reference system; the
    // Project call below changes that extent in place.
    if (FAILED(ProjectCellSize(server.m_gridExtent.Get(), server.m_wgs84.Get(), &server.m_cellSizeX,
                               &server.m_cellSizeY)))
        return false;
    // Cells of 0.002 by 0.004 degrees, for example, become 0.003 both ways.
    const double cell = (server.m_cellSizeX + server.m_cellSizeY) / 2;
    server.m_cellSizeX = cell;
    server.m_cellSizeY = cell;
    // The columns and rows found before the projection no longer fit the extent in degrees, so the
    // grid is snapped a second time.
    return SUCCEEDED(server.m_gridExtent->Project(server.m_wgs84.Get())) && SnapGrid(server);
}

// Builds the single coverage of service mode. The grid and the reference system are settled before
// the first append, so the S_FALSE return leaves the catalog lists untouched.
HRESULT BuildServiceCoverage(WCSImageServer& server, IImageServiceDescription* info) {
    LONG pixelType = -1;
    info->get_PixelType(&pixelType);
    server.m_gridExtent.Reset();
    HRESULT hr = info->get_Extent(server.m_gridExtent.Out());
    if (FAILED(hr) || !server.m_gridExtent) return FAILED(hr) ? hr : E_FAIL;
    info->get_DataType(&server.m_serviceDataType);
    server.m_elevationAsFloat = VARIANT_FALSE;

    std::u16string formats = server.m_mdInfo ? u"GeoTIFF;HDF;JPEG;JPEG2000;PNG;NetCDF" : u"GeoTIFF;HDF;JPEG;JPEG2000;PNG";
    if (server.m_serviceDataType == kImageDataElevation) {
        // Signed 32-bit elevation is offered as 32-bit float: pixelType goes from 8 to 9 and
        // m_elevationAsFloat records the change. This must come before the IsFloat test below,
        // which then narrows the format list.
        if (pixelType == kSigned32) {
            pixelType = kFloat32;
            server.m_elevationAsFloat = VARIANT_TRUE;
        } else {
            LogCatalogMessage(server, CatalogMessage::WrongElevationPixelType, kLogLevelInfo);
        }
    }
    if (IsFloat(pixelType)) formats = u"GeoTIFF;HDF;NetCDF";
    server.m_pixelType = pixelType;

    server.m_cellSizeX = 0;
    server.m_cellSizeY = 0;
    info->get_CellSize(&server.m_cellSizeX, &server.m_cellSizeY);
    const bool snapped = SnapGrid(server);
    LogCatalogMessage(server, CatalogMessage::OnOxlService, kLogLevelInfo);

    ComPtr<ISpatialReference> reference;
    info->get_SpatialReference(reference.Out());
    // A code such as 3857 is kept as it is. Code 0 becomes 4326 when the grid was snapped and
    // could be moved to degrees, otherwise -1.
    LONG code = FactoryCodeOf(reference.Get());
    // A cell that makes no grid cannot be projected either.
    if (code == 0) code = snapped && MoveGridToGeographic(server) ? kGeographicCode : -1;
    // S_FALSE lets the request go on with an empty catalog. m_coverageCount is still 0, so the
    // next request tries the build again.
    if (code < 0 || !snapped) {
        LogCatalogMessage(server, CatalogMessage::WrongCrs, kLogLevelInfo);
        return S_FALSE;
    }

    // From here each per-coverage list gains exactly one entry; they are read by the same index
    // and must stay equally long.
    AppendToCatalog(server.m_coverageCrsCodes, code);
    // 4326 counts as known from the start and is never added here; another code is added only if
    // the list does not hold it yet.
    bool known = code == kGeographicCode;
    for (LONG native : server.m_nativeCrsCodes) known = known || native == code;
    if (!known) AppendToCatalog(server.m_nativeCrsCodes, code);
    const std::u16string name = SanitizeCoverageName(server.m_serviceName.View());
    AppendTextToCatalog(server.m_coverageSourceNames, name);
    AppendTextToCatalog(server.m_coverageDescriptions, server.m_serviceDescription.View());
    AppendTextToCatalog(server.m_coverageNames, name);
    AppendTextToCatalog(server.m_coverageFormats, formats);
    server.m_bandNames.push_back(ServiceBandNames(server.m_imageServer.Get(), server.m_bandCount));
    // An empty template name marks a coverage that comes from no processing template and keeps
    // this list parallel to the others.
    server.m_templateNames.emplace_back();
    server.m_gridBandCount = server.m_bandCount;
    server.m_gridPixelType = pixelType;
    info->get_NoDataValue(server.m_gridNoData.Out());
    // Set once the lists are filled, because BuildCatalog takes a count above 0 as a finished
    // catalog.
    server.m_coverageCount = 1;
    server.m_sharedSourceCount = 1;
    server.m_buildMode = ImageBuildMode::Service;
    // Remembered so that BuildCatalog can refuse a later request that names a different view.
    server.m_builtViewId.Assign(server.m_viewId.View());
    return S_OK;
}

// One coverage per processing template, after the dataset's own coverage.
void AddTemplateCoverages(WCSImageServer& server, IImageServiceExtendedInfo* extended) {
    ComPtr<IStringList> templates;
    LONG count = 0;
    if (FAILED(extended->get_ProcessingTemplates(templates.Out())) || !templates ||
        FAILED(templates->get_Count(&count)))
        return;
    // Entry 0 is the dataset's own coverage, which lends the templates its name as prefix, its CRS
    // code and its formats. The caller makes sure that it exists.
    const std::u16string first(BstrView(server.m_coverageSourceNames[0]));
    const LONG firstCode = server.m_coverageCrsCodes[0];
    const std::u16string firstFormats(BstrView(server.m_coverageFormats[0]));
    for (LONG i = 0; i < count; ++i) {
        zo::BString original;
        templates->get_Element(i, original.Out());
        // "None" gets no coverage, so i is not a coverage index. With a dataset coverage "dem" and
        // the templates "None" and "Slope", the catalog names are "dem" and "dem_Slope".
        if (EqualsIgnoreAsciiCase(original.View(), u"None")) continue;
        const std::u16string name = SanitizeCoverageName(original.View());
        // The service is asked with the template's original spelling; the sanitized name is only
        // for the catalog.
        const std::optional<TemplateResult> result = QueryTemplateResult(server, original.View());
        AppendTextToCatalog(server.m_coverageSourceNames, name);
        AppendTextToCatalog(server.m_coverageDescriptions, name);
        AppendTextToCatalog(server.m_coverageNames, first + u"_" + name);
        AppendToCatalog(server.m_coverageCrsCodes, firstCode);
        // The formats list stays parallel to the others; a template with floating-point results
        // offers what floating-point pixels can be written in.
        AppendTextToCatalog(server.m_coverageFormats,
                   result && IsFloat(result->layout.pixelType) ? std::u16string(u"GeoTIFF;HDF;NetCDF") : firstFormats);
        // A template the service gives no result for still gets its entry, with no band names,
        // because skipping it would shift the entries of later templates.
        server.m_bandNames.push_back(result ? result->bandNames : std::vector<std::u16string>());
        server.m_templateNames.emplace_back(original.View());
    }
}

HRESULT BuildDatasetCoverages(WCSImageServer& server, IImageServiceDescription* info, IUnknown* dataSource) {
    // True for exactly three bands. It is set before AddDatasetCoverage so that the setting is in
    // place when the raster is added.
    server.m_rgbImagery = server.m_bandCount == 3;
    server.m_hasDimensions = 0;
    server.m_directMdDefinition = false;
    ComPtr<IDataset> dataset;
    QueryInterfaceAs(dataSource, dataset.Out());
    HRESULT hr = server.AddDatasetCoverage(dataset.Get());
    if (FAILED(hr)) return hr;
    // Counted from the sources because AddDatasetCoverage can succeed without adding anything; the
    // count may then be 0.
    server.m_coverageCount = server.m_coverageSources.Count();
    server.m_templateNames.assign(static_cast<std::size_t>(server.m_coverageCount), std::u16string());

    ComPtr<IImageServiceData> data = server.m_imageServer.As<IImageServiceData>();
    ComPtr<IMultidimensionalInfo> mdInfo;
    if (data) data->get_MultidimensionalInfo(mdInfo.Out());
    server.m_mdInfo = mdInfo ? mdInfo.As<IUnknown>() : ComPtr<IUnknown>();
    ComPtr<IUnknown> itemTable;
    if (auto items = server.m_imageServer.As<IImageServiceItemCatalog>()) items->get_Table(itemTable.Out());
    // True only when there is multidimensional information and no item table.
    server.m_directMdDefinition = server.m_mdInfo && !itemTable;
    // Either one is enough to mark the service as having dimensions, and the pixel type is then
    // asked of the service description.
    if (server.m_mdInfo || itemTable) {
        server.m_hasDimensions = 1;
        info->get_PixelType(&server.m_pixelType);
    }

    ComPtr<IImageServiceExtendedInfo> extended = ComPtr<IImageServiceDescription>(info).As<IImageServiceExtendedInfo>();
    VARIANT_BOOL templateCoverages = VARIANT_FALSE;
    if (extended) extended->get_TemplateCoverages(&templateCoverages);
    // Stores VARIANT_TRUE for any nonzero answer, so a service that returns 1 still yields a
    // proper VARIANT_BOOL.
    server.m_numericCoverageIds = templateCoverages != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    // Template coverages are named after the dataset's coverage: without one there is none.
    if (templateCoverages != VARIANT_FALSE && server.m_coverageSourceNames.Count() > 0) {
        AddTemplateCoverages(server, extended.Get());
        // Recounted from the names, since template coverages add names but no sources. One dataset
        // coverage and two templates give three names over one source; the shared-source count is
        // raised to 3 as well, so that all of them count as sharing.
        server.m_coverageCount = server.m_coverageSourceNames.Count();
        server.m_sharedSourceCount = server.m_coverageCount;
    }
    LogCatalogMessage(server, CatalogMessage::OnImageDatasetService, kLogLevelInfo);
    // With no coverage the mode stays None, as ReleaseCatalog left it, and the result is still
    // S_OK.
    if (server.m_coverageCount > 0) server.m_buildMode = ImageBuildMode::Dataset;
    return S_OK;
}

// Selects the request's view, or checks that the service can be answered without one.
HRESULT SelectView(WCSImageServer& server) {
    ComPtr<IImageServiceViews> views = server.m_imageServer.As<IImageServiceViews>();
    // Without a view id the request passes unless the service says it requires a view; a service
    // without the views interface requires none.
    if (server.m_viewId.IsEmpty()) {
        VARIANT_BOOL required = VARIANT_FALSE;
        if (views) views->get_ViewRequired(&required);
        return required != VARIANT_FALSE ? E_INVALIDARG : S_OK;
    }
    if (!views) return E_INVALIDARG;
    return SUCCEEDED(views->SelectView(server.m_viewId.Get())) ? S_OK : E_INVALIDARG;
}

HRESULT CreateImageReader(WCSImageServer& server, IRemoteImageSource* remote) {
    // Cleared first, so a failure below leaves no reader instead of one bound to an earlier
    // source.
    server.m_imageReader.Reset();
    ComPtr<IImageReader> reader;
    HRESULT hr = ZoCreateInstance(CLSID_ImageReader, IImageReader::Iid, reader.OutVoid());
    // Success without an object is turned into a failure, since the next line calls through the
    // pointer.
    if (SUCCEEDED(hr) && !reader) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = reader->Initialize(remote);
    if (FAILED(hr)) return hr;
    server.m_imageReader = reader.As<IUnknown>();
    return S_OK;
}

}  // namespace

// Returns at once when a catalog exists. Otherwise it clears leftovers, selects the view, reads
// the description and data source, and lets one of the two builders fill the lists before the base
// operation finishes the work.
HRESULT WCSImageServer::BuildCatalog() {
    return GuardComCall([&]() -> HRESULT {
        if (m_coverageCount > 0) {
            // A service-mode catalog belongs to the view it was built with. After a build with
            // view "A", a request for "a" or for no view goes on, while "B" gets E_INVALIDARG and
            // causes no rebuild.
            const bool otherView = m_buildMode == ImageBuildMode::Service && !m_viewId.IsEmpty() &&
                                   !EqualsIgnoreAsciiCase(m_viewId.View(), m_builtViewId.View());
            return otherView ? E_INVALIDARG : S_OK;
        }
        if (!m_imageServer) return E_INVALIDARG;
        // A failed build may have left part of a catalog behind.
        ReleaseCatalog();
        // The view is selected before the description, band count and data source are read, so
        // that they are asked for with the view in place.
        HRESULT hr = SelectView(*this);
        if (FAILED(hr)) return hr;

        m_rgbImagery = false;
        ComPtr<IImageServiceInfo> serviceInfo;
        ComPtr<IImageServiceInfoSource> infoSource = m_imageServer.As<IImageServiceInfoSource>();
        hr = infoSource ? infoSource->GetServiceInfo(serviceInfo.Out()) : E_NOINTERFACE;
        if (FAILED(hr)) return hr;
        ComPtr<IImageServiceDescription> info = serviceInfo ? serviceInfo.As<IImageServiceDescription>()
                                                            : ComPtr<IImageServiceDescription>();
        if (!info) return E_NOINTERFACE;
        info->get_Name(m_serviceName.Out());
        info->get_Description(m_serviceDescription.Out());
        m_bandCount = 0;
        info->get_BandCount(&m_bandCount);

        ComPtr<IImageServiceData> data = m_imageServer.As<IImageServiceData>();
        ComPtr<IUnknown> dataSource;
        hr = data ? data->get_DataSource(dataSource.Out()) : E_NOINTERFACE;
        if (FAILED(hr)) return hr;
        if (!dataSource) return E_FAIL;

        // A view id or a remote image source leads to service mode; a local source without a view
        // id is read as a dataset.
        bool serviceMode = !m_viewId.IsEmpty();
        if (auto remote = dataSource.As<IRemoteImageSource>()) {
            hr = CreateImageReader(*this, remote.Get());
            if (FAILED(hr)) return hr;
            serviceMode = true;
        }
        hr = serviceMode ? BuildServiceCoverage(*this, info.Get())
                         : BuildDatasetCoverages(*this, info.Get(), dataSource.Get());
        // S_FALSE stops here as well as failures, so the base operation runs only after a builder
        // returned S_OK.
        if (hr != S_OK) return hr;
        return WCSBaseServer::BuildCatalog();
    });
}

// Clears the image service's own catalog state around the base release. The grid fields and
// m_imageReader are not touched and stay until a later build replaces them.
void WCSImageServer::ReleaseCatalog() {
    m_mdInfo.Reset();
    WCSBaseServer::ReleaseCatalog();
    m_templateNames.clear();
    m_buildMode = ImageBuildMode::None;
}
