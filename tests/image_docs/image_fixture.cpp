/*
 * Sets up image services for the tests by writing the catalog straight into a WCSImageServer. The
 * constructor attaches a fake service, which UseHostService can replace with a real service
 * object. One of the publishing methods then fills the catalog, either with a single coverage for
 * the service's own grid or with the coverages of a dataset, followed by one for each template.
 * The catalog is a set of lists matched by position, so an entry has to be added to all of them
 * together, and the count is set once they are filled. PublishHostService takes its values from
 * the attached service and ends in the same steps as the others.
 */
#include "image_fixture.h"

#include <gtest/gtest.h>


#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/services/service_objects.h"
#include "host/workspace/interfaces.h"
#include "host/geometry/class_ids.h"
#include "host/geometry/interfaces.h"
#include "host/raster/class_ids.h"
#include "host/raster/interfaces.h"
#include "support/test_env.h"
#include "util/text_escape.h"

namespace imagedocs {
namespace {

BSTR Copy(std::u16string_view text) {
    return SysAllocStringView(text);
}

// Adds to the four lists together, which keeps their positions in step. Template names and formats
// are left to the caller.
void AppendEntry(WCSImageServer& server, std::u16string_view sourceName,
                 std::u16string_view description, std::u16string_view name, LONG crsCode) {
    server.m_coverageSourceNames.Insert(Copy(sourceName));
    server.m_coverageDescriptions.Insert(Copy(description));
    server.m_coverageNames.Insert(Copy(name));
    server.m_coverageCrsCodes.Insert(crsCode);
}

}  // namespace

// Six bands, so PublishDataset does not treat it as RGB imagery. The 70 cells of 28.5 make each
// side 1995 units long.
RasterSpec LandsatRaster() {
    RasterSpec scene;
    scene.name = "landsat";
    scene.description = "Landsat scene";
    scene.epsg = 31985;
    scene.width = 70;
    scene.height = 70;
    scene.bands = 6;
    scene.originX = 288776.3;
    scene.originY = 9112730.3;
    scene.cellX = 28.5;
    scene.cellY = 28.5;
    return scene;
}

Config ImageConfig() {
    return {
        {u"Title", u"Image services"},
        {u"Abstraction", u"Imagery rendered by the service"},
        {u"OnlineResource", u"http://example.org/wcs/image?"},
    };
}

ImageDocsService::ImageDocsService(const Config& config) : m_dataDir(wcstest::MakeTempDir("image_docs")) {
    // The server has to exist first, because UseServerObject writes into it.
    Construct(config);
    m_service = new fakes::ImageService(fakes::ImageServiceSpec{});
    ComPtr<IServerObject> fake(static_cast<IServerObject*>(m_service));
    // The ComPtr has taken its own reference by now, so the one from new can go; released earlier,
    // the object would be destroyed. m_service remains a plain pointer that m_serviceOwner keeps
    // alive.
    m_service->Release();
    UseServerObject(fake);
}

void ImageDocsService::Construct(const Config& config) {
    m_server = wcstest::MakeServer<WCSImageServer>(config, &m_owner);
}

void ImageDocsService::UseServerObject(ComPtr<IServerObject> serverObject) {
    m_serviceOwner = std::move(serverObject);
    // Reads the member, as the parameter was emptied by the move.
    m_server->m_serverObject = m_serviceOwner;
    // Both of the server's pointers must lead to the same object; without an object both are
    // cleared.
    m_server->m_imageServer = m_serviceOwner ? m_serviceOwner.As<IImageServer>() : ComPtr<IImageServer>();
}

ImageDocsService::~ImageDocsService() = default;

void ImageDocsService::PublishServiceGrid(const ServiceGrid& grid) {
    WCSImageServer& server = *m_server;
    ComPtr<ISpatialReference> reference;
    server.CreateSpatialReference(grid.epsg, reference.Out());
    ComPtr<IEnvelope> extent = CreateHostObject<IEnvelope>(CLSID_Envelope);
    // A cell height that is not positive means square cells.
    const double cellY = grid.cellY > 0 ? grid.cellY : grid.cell;
    // Adding 0.99 before cutting off rounds a part of a cell up: 10.5 cells give 11 columns, while
    // exactly 17 stay 17. A remainder below about a hundredth of a cell is dropped, so rounding
    // noise adds no column.
    const LONG columns = static_cast<LONG>((grid.xmax - grid.xmin) / grid.cell + 0.99);
    const LONG rows = static_cast<LONG>((grid.ymax - grid.ymin) / cellY + 0.99);
    // The extent is stretched to whole cells from the upper left corner, so the right and lower
    // edges move. From 0 to 105 with cells of 10 there are 11 columns and the right edge becomes
    // 110.
    extent->PutCoords(grid.xmin, grid.ymax - rows * cellY, grid.xmin + columns * grid.cell, grid.ymax);
    extent->putref_SpatialReference(reference.Get());
    server.m_gridExtent = extent;
    server.m_gridColumns = columns;
    server.m_gridRows = rows;
    server.m_cellSizeX = grid.cell;
    server.m_cellSizeY = cellY;
    server.m_serviceName = zo::BString(grid.name);
    server.m_serviceDescription = zo::BString(grid.description);
    server.m_bandCount = grid.bands;
    server.m_pixelType = grid.pixelType;
    server.m_rgbImagery = false;
    // The coverage gets the cleaned name, while m_serviceName above keeps the original text for
    // titles.
    const std::u16string name = SanitizeCoverageName(grid.name);
    AppendEntry(server, name, grid.description, name, grid.epsg);
    server.m_coverageFormats.Insert(Copy(grid.formats));
    if (grid.epsg != 4326) server.m_nativeCrsCodes.Insert(grid.epsg);
    server.m_coverageCount = 1;
    server.m_sharedSourceCount = 1;
    // One entry per coverage, so that a coverage's position also finds its template.
    server.m_templateNames.assign(1, std::u16string());
    server.m_buildMode = ImageBuildMode::Service;
    server.m_builtViewId = zo::BString(grid.viewId);
    // Comes last, when the lists, the count and the build mode are in place.
    FinishBuild();
}

// What every build ends with: the service's name and title defaults.
void ImageDocsService::FinishBuild() { m_server->WCSBaseServer::BuildCatalog(); }

// The dataset's coverages as the dataset-mode build records them: no templates yet.
void ImageDocsService::PublishDatasetCoverages() {
    WCSImageServer& server = *m_server;
    // Counts the sources added so far, so the coverages must have been added before this call.
    server.m_coverageCount = server.m_coverageSources.Count();
    server.m_templateNames.assign(static_cast<std::size_t>(server.m_coverageCount), std::u16string());
    // Without a coverage the build mode stays as it was.
    if (server.m_coverageCount > 0) server.m_buildMode = ImageBuildMode::Dataset;
    FinishBuild();
}

void ImageDocsService::PublishDataset(const RasterSpec& raster,
                                      const std::vector<std::u16string>& templates) {
    WCSImageServer& server = *m_server;
    ComPtr<IRaster> made = wcstest::OpenRasterFile(wcstest::WriteRaster(m_dataDir, raster));
    // A failed ASSERT leaves this method but not the test that called it; the test goes on with an
    // empty catalog.
    ASSERT_TRUE(made);
    server.m_rgbImagery = raster.bands == 3;
    server.AddCoverage(Utf8ToUtf16(raster.name), Utf8ToUtf16(raster.description), made.Get());
    server.m_bandCount = raster.bands;
    // Must come before AppendTemplateCoverages, which needs the count set here and adds to the
    // template names that this call starts afresh.
    PublishDatasetCoverages();
    // The fake is told of the same templates that the catalog receives.
    m_service->spec.templates = templates;
    m_service->spec.templateCoverages = !templates.empty();
    AppendTemplateCoverages(templates);
}

void ImageDocsService::AppendTemplateCoverages(const std::vector<std::u16string>& templates) {
    WCSImageServer& server = *m_server;
    if (templates.empty() || server.m_coverageCount < 1) return;
    server.m_numericCoverageIds = VARIANT_TRUE;
    // A copy and not a view, because the loop adds to the list this text comes from.
    const std::u16string first(BstrView(server.m_coverageSourceNames[0]));
    for (const std::u16string& name : templates) {
        // "None" in any case is skipped, so it takes up no position in the lists.
        if (EqualsIgnoreAsciiCase(name, u"None")) continue;
        const std::u16string sanitized = SanitizeCoverageName(name);
        // "Band Ratio" becomes the source name Band_Ratio and the coverage landsat_Band_Ratio,
        // with the CRS code of the first coverage.
        AppendEntry(server, sanitized, sanitized, first + u"_" + sanitized, server.m_coverageCrsCodes[0]);
        // Keeps the configured spelling, which is the one the service is asked for.
        server.m_templateNames.push_back(name);
    }
    // Counted from the source names, since templates add no entry to m_coverageSources.
    server.m_coverageCount = server.m_sharedSourceCount = server.m_coverageSourceNames.Count();
}

void ImageDocsService::UseHostService(const ImageServiceDefinition& definition) {
    ImageServiceDefinition located = definition;
    // An empty path has to stay empty; joined to the folder it would name the folder itself.
    if (!located.path.empty()) located.path = m_dataDir / located.path;
    for (std::filesystem::path& member : located.mosaic) member = m_dataDir / member;
    ComPtr<IServerObject> serverObject;
    OutputDirectories output{Utf8ToUtf16(m_dataDir.string()), u"http://example.org/output/"};
    // If the service cannot be made, the method ends here and the previous one stays attached.
    ASSERT_EQ(CreateImageServerObject(u"image", located, output, serverObject.Out()), S_OK);
    UseServerObject(serverObject);
}

// With a view the service is published as one rendered grid, without a view as its dataset and
// templates. Call UseHostService first, because the fake is attached until then.
void ImageDocsService::PublishHostService(std::u16string_view viewId) {
    WCSImageServer& server = *m_server;
    // The view is selected before the information is read, so that what follows describes that
    // view.
    if (!viewId.empty()) {
        ComPtr<IImageServiceViews> views = m_serviceOwner.As<IImageServiceViews>();
        zo::BString view(viewId);
        ASSERT_TRUE(views && SUCCEEDED(views->SelectView(view.Get())));
    }
    ComPtr<IImageServiceInfoSource> source = m_serviceOwner.As<IImageServiceInfoSource>();
    ComPtr<IImageServiceInfo> info;
    ASSERT_TRUE(source && SUCCEEDED(source->GetServiceInfo(info.Out())) && info);
    ComPtr<IImageServiceDescription> description = info.As<IImageServiceDescription>();
    ASSERT_TRUE(description);
    zo::BString name, text;
    description->get_Name(name.Out());
    description->get_Description(text.Out());
    LONG bands = 0;
    description->get_BandCount(&bands);
    if (!viewId.empty()) {
        ServiceGrid grid;
        grid.viewId = viewId;
        grid.name = name.View();
        grid.description = text.View();
        grid.bands = bands;
        ComPtr<ISpatialReference> reference;
        // Stays 0 if the service gives no spatial reference.
        LONG code = 0;
        if (description->get_SpatialReference(reference.Out()) == S_OK && reference)
            reference->get_FactoryCode(&code);
        grid.epsg = code;
        ComPtr<IEnvelope> extent;
        ASSERT_TRUE(SUCCEEDED(description->get_Extent(extent.Out())) && extent);
        extent->QueryCoords(&grid.xmin, &grid.ymin, &grid.xmax, &grid.ymax);
        description->get_CellSize(&grid.cell, &grid.cellY);
        LONG dataType = 0;
        description->get_PixelType(&grid.pixelType);
        description->get_DataType(&dataType);
        // Must run before the next line: elevation stored as PT_LONG is published as PT_FLOAT and
        // so receives the formats for floating point data as well.
        if (dataType == kImageDataElevation && grid.pixelType == PT_LONG) grid.pixelType = PT_FLOAT;
        if (grid.pixelType == PT_FLOAT || grid.pixelType == PT_DOUBLE) grid.formats = u"GeoTIFF;HDF;NetCDF";
        PublishServiceGrid(grid);
        return;
    }
    server.m_serviceName = zo::BString(name.View());
    server.m_serviceDescription = zo::BString(text.View());
    server.m_bandCount = bands;
    server.m_rgbImagery = bands == 3;
    ComPtr<IImageServiceData> data = m_serviceOwner.As<IImageServiceData>();
    ComPtr<IUnknown> dataSource;
    ASSERT_TRUE(data && SUCCEEDED(data->get_DataSource(dataSource.Out())) && dataSource);
    ComPtr<IDataset> dataset = dataSource.As<IDataset>();
    ASSERT_TRUE(dataset);
    // Adds the sources that PublishDatasetCoverages then counts.
    ASSERT_EQ(server.AddDatasetCoverage(dataset.Get()), S_OK);
    PublishDatasetCoverages();
    ComPtr<IImageServiceExtendedInfo> extended = info.As<IImageServiceExtendedInfo>();
    VARIANT_BOOL published = VARIANT_FALSE;
    ComPtr<IStringList> names;
    // Templates are optional: if the service does not offer them as coverages, the catalog stays
    // with those of the dataset and nothing fails.
    if (!extended || FAILED(extended->get_TemplateCoverages(&published)) || published == VARIANT_FALSE ||
        FAILED(extended->get_ProcessingTemplates(names.Out())) || !names)
        return;
    LONG count = 0;
    names->get_Count(&count);
    std::vector<std::u16string> templates;
    for (LONG i = 0; i < count; ++i) {
        zo::BString templateName;
        names->get_Element(i, templateName.Out());
        templates.emplace_back(templateName.View());
    }
    // Uses the same step as PublishDataset, so "None" is left out here too and the names are built
    // alike.
    AppendTemplateCoverages(templates);
}

}  // namespace imagedocs
