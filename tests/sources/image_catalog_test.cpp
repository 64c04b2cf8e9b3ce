// The catalog of WCSImageServer over a fake image service: service mode and dataset mode, the
// grid, the CRS rules, template coverages, views and the build's refusals.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/core/log_sink.h"
#include "image_server_fixture.h"
#include "server/catalog_identity.h"

namespace {

// Builds the catalog of a WCSImageServer from a described fake service and compares the server's
// catalog members with expected values. A test fills an ImageServiceSpec, passes it to Attach and
// calls Build; a view name leads to service mode and its absence to dataset mode. A catalog that
// holds coverages is kept by later Build calls until ReleaseCatalog, so the table-driven tests
// create a new server for each row. CatalogCodes reduces the captured log to the codes written
// while the catalog was constructed, in the order they were logged.
std::vector<LONG> CatalogCodes(const ScopedLogCapture& log) {
    std::vector<LONG> codes;
    for (const LogEntry& entry : log.Entries())
        if (entry.source == "WCSServer.Construct") codes.push_back(entry.code);
    return codes;
}

TEST_F(ImageServerTest, ServiceModePublishesTheSnappedGridWithoutASource) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.views = {u"natural"};
    // The empty second name is deliberate: it exercises the fallback for unnamed bands.
    spec.bandNames = {u"Red", u"", u"Blue"};
    Attach(spec);
    ScopedLogCapture log;
    ASSERT_EQ(Build(u"natural"), S_OK);
    EXPECT_EQ(service->selected, u"natural");
    EXPECT_EQ(server->m_buildMode, ImageBuildMode::Service);
    ASSERT_EQ(server->m_coverageCount, 1);
    // The source count is 1 even though no source object stands behind the coverage, as the null
    // result below shows. Code that walks the sources must therefore allow for null.
    EXPECT_EQ(server->m_sharedSourceCount, 1);
    EXPECT_EQ(server->GetCoverageSource(1), nullptr);
    EXPECT_EQ(Text(server->m_coverageSourceNames, 0), SanitizeCoverageName(u"Scene <A&B>"));
    EXPECT_EQ(Text(server->m_coverageNames, 0), SanitizeCoverageName(u"Scene <A&B>"));
    // Names go through SanitizeCoverageName, but the description is stored as plain text with its
    // ampersand intact.
    EXPECT_EQ(Text(server->m_coverageDescriptions, 0), u"A scene & more");
    EXPECT_EQ(Text(server->m_coverageFormats, 0), u"GeoTIFF;HDF;JPEG;JPEG2000;PNG");
    EXPECT_EQ(server->m_coverageCrsCodes[0], 32633);
    ASSERT_EQ(server->m_nativeCrsCodes.Count(), 1);
    // The coverage's own band names, from the service's key properties.
    EXPECT_EQ(BandName(*server, 1, 0), u"Red");
    // The fallback name counts bands from 1 while BandName counts them from 0, so the unnamed band
    // at index 1 becomes Band_2.
    EXPECT_EQ(BandName(*server, 1, 1), u"Band_2");
    EXPECT_EQ(BandName(*server, 1, 2), u"Blue");
    EXPECT_EQ(CatalogCodes(log), std::vector<LONG>{81043});

    // 10.5 x 5.2 cells: xmax and ymin move out to whole cells, the upper-left corner stays.
    EXPECT_EQ(server->m_gridColumns, 11);
    EXPECT_EQ(server->m_gridRows, 6);
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(server->GetCoverageExtent(1, extent.Out()), S_OK);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    EXPECT_DOUBLE_EQ(xmin, 500000);
    // The outer edges follow from the whole counts: 500000 + 11 x 10 = 500110 for xmax, and
    // 4000052 - 6 x 10 = 3999992 for ymin.
    EXPECT_DOUBLE_EQ(xmax, 500110);
    EXPECT_DOUBLE_EQ(ymax, 4000052);
    EXPECT_DOUBLE_EQ(ymin, 3999992);
    double cellX = 0, cellY = 0;
    ASSERT_EQ(server->GetCoverageCellSize(1, &cellX, &cellY), S_OK);
    EXPECT_EQ(cellX, 10);
    EXPECT_EQ(cellY, 10);
}

TEST_F(ImageServerTest, ACrsWithoutCodeIsPublishedInGeographicDegreesWithASquareCell) {
    RasterSpec raster;
    // The reference system is given by its WKT and has no EPSG code, so there is no code the
    // catalog could publish for it.
    raster.epsg = 0;
    raster.wkt = CustomTransverseMercatorWkt();
    fakes::ImageServiceSpec spec = SpecOver(raster);
    spec.views = {u"all"};
    spec.xmin = 0;
    spec.ymin = 0;
    spec.xmax = 2000;
    spec.ymax = 1000;
    spec.cellX = 100;
    // The cell is deliberately not square, so that averaging its two sides gives a result
    // different from either side.
    spec.cellY = 50;
    Attach(spec);
    ComPtr<IEnvelope> projected;
    CreateEnvelope(0, 0, 2000, 1000, spec.reference.Get(), projected.Out());
    // ProjectCellSize reads and overwrites these two: they enter as the cell size in projected
    // units and come back in degrees.
    double expectedX = 100, expectedY = 50;
    ASSERT_EQ(ProjectCellSize(projected.Get(), Epsg(4326).Get(), &expectedX, &expectedY), S_OK);

    ASSERT_EQ(Build(u"all"), S_OK);
    EXPECT_EQ(server->m_coverageCrsCodes[0], 4326);
    // The published 4326 is a substitute, so it does not appear among the native codes.
    EXPECT_EQ(server->m_nativeCrsCodes.Count(), 0);
    // The square cell is the mean of the two projected sides, used for both axes.
    EXPECT_DOUBLE_EQ(server->m_cellSizeX, (expectedX + expectedY) / 2);
    EXPECT_DOUBLE_EQ(server->m_cellSizeY, server->m_cellSizeX);
    // The stored extent must have moved to degrees too; a code of 4326 on an extent still in
    // metres would misplace the coverage.
    ComPtr<ISpatialReference> reference;
    server->m_gridExtent->get_SpatialReference(reference.Out());
    LONG code = 0;
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);
}

TEST_F(ImageServerTest, AServiceWhoseGridOrCrsCannotBeUsedIsRetriedByTheNextRequest) {
    // NaN makes ordinary ordered comparisons false, so a plain test for cell <= 0 would let it
    // through; it needs a row of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        bool reference;
        double cellX, cellY, xmax;
    };
    // In the last row the width is 600000 - 500000 = 100000 units, which at a cell of 1e-6 gives
    // 10^11 columns, far beyond the int32 limit of about 2.1 x 10^9.
    const std::vector<Case> cases = {
        {"no reference system", false, 10, 10, 500105}, {"zero cell", true, 0, 10, 500105},
        {"negative cell", true, 10, -10, 500105},       {"cell not a number", true, nan, 10, 500105},
        {"counts beyond int32", true, 1e-6, 10, 600000},
    };
    for (const Case& c : cases) {
        fakes::ImageServiceSpec spec = SceneSpec();
        spec.views = {u"v"};
        if (!c.reference) spec.reference.Reset();
        spec.cellX = c.cellX;
        spec.cellY = c.cellY;
        spec.xmax = c.xmax;
        // A new server keeps state left by the previous row out of this one.
        server = MakeComObject<WCSImageServer>();
        Attach(spec);
        ScopedLogCapture log;
        // S_FALSE is a success code: the build ran but published nothing. A comparison with S_OK
        // tells the two apart, whereas FAILED() would not.
        EXPECT_EQ(Build(u"v"), S_FALSE) << c.what;
        EXPECT_EQ(server->m_coverageCount, 0) << c.what;
        // The lists have to be empty along with the count, or the next build would append to
        // leftovers.
        EXPECT_EQ(server->m_coverageNames.Count(), 0) << c.what;
        const std::vector<LONG> codes = CatalogCodes(log);
        // The refusal is the last entry; other codes may come before it.
        EXPECT_EQ(codes.back(), 81040) << c.what;
        // Nothing was kept, so the next request builds again.
        EXPECT_EQ(Build(u"v"), S_FALSE) << c.what;
    }
}

// Pixel type 8 is published as 9 and offered in the float formats. Types 9 and 3 keep their type
// and the formats that go with it, and each is logged once as the wrong type for an elevation
// service.
TEST_F(ImageServerTest, ElevationServicesTurnSignedIntegersIntoFloats) {
    struct Case {
        LONG pixelType;
        bool asFloat;
        LONG publishedType;
        const char16_t* formats;
        bool wrongTypeLogged;
    };
    const std::vector<Case> cases = {
        {8, true, 9, u"GeoTIFF;HDF;NetCDF", false},
        {9, false, 9, u"GeoTIFF;HDF;NetCDF", true},
        {3, false, 3, u"GeoTIFF;HDF;JPEG;JPEG2000;PNG", true},
    };
    for (const Case& c : cases) {
        fakes::ImageServiceSpec spec = SceneSpec();
        spec.views = {u"v"};
        spec.bands = 1;
        spec.dataType = kImageDataElevation;
        spec.pixelType = c.pixelType;
        server = MakeComObject<WCSImageServer>();
        Attach(spec);
        ScopedLogCapture log;
        ASSERT_EQ(Build(u"v"), S_OK);
        // The member is a VARIANT_BOOL, whose true value is -1, so it is compared with
        // VARIANT_FALSE to get a bool.
        EXPECT_EQ(server->m_elevationAsFloat != VARIANT_FALSE, c.asFloat) << c.pixelType;
        EXPECT_EQ(server->m_gridPixelType, c.publishedType) << c.pixelType;
        EXPECT_EQ(Text(server->m_coverageFormats, 0), c.formats) << c.pixelType;
        const std::vector<LONG> codes = CatalogCodes(log);
        // The codes are counted rather than searched for, so a repeated message would fail as
        // well.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 81045), c.wrongTypeLogged ? 1 : 0) << c.pixelType;
    }
}

// Three templates are listed but only two become coverages, since "none" adds nothing: 1 dataset +
// 2 templates = 3.
TEST_F(ImageServerTest, DatasetModeAddsOneCoveragePerTemplateUnderItsOriginalName) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.templateCoverages = true;
    spec.templates = {u"NDVI", u"none", u"Ratio 4/3"};
    spec.templateResults = {{u"NDVI", {1, 9, {}}}, {u"Ratio 4/3", {1, 9, {}}}};
    Attach(spec);
    ScopedLogCapture log;
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(server->m_buildMode, ImageBuildMode::Dataset);
    ASSERT_EQ(server->m_coverageCount, 3);
    // The source count follows the coverage count, although the three entries refer to one and the
    // same source.
    EXPECT_EQ(server->m_sharedSourceCount, 3);
    EXPECT_EQ(server->m_numericCoverageIds, VARIANT_TRUE);
    const std::u16string first = Text(server->m_coverageSourceNames, 0);
    // The slash and the space make this name differ from its published form, so a mix-up of the
    // two would show.
    const std::u16string ratio = SanitizeCoverageName(u"Ratio 4/3");
    EXPECT_EQ(Text(server->m_coverageSourceNames, 1), u"NDVI");
    // A template coverage's published name is the dataset's source name, an underscore and the
    // sanitized template name.
    EXPECT_EQ(Text(server->m_coverageNames, 1), first + u"_NDVI");
    EXPECT_EQ(Text(server->m_coverageSourceNames, 2), ratio);
    EXPECT_EQ(Text(server->m_coverageDescriptions, 2), ratio);
    EXPECT_EQ(Text(server->m_coverageNames, 2), first + u"_" + ratio);
    // This list is parallel to the coverages. The dataset's own coverage has an empty entry,
    // meaning no template; the others keep the unsanitized name, because that is the one the
    // service is asked for when rendering.
    EXPECT_EQ(server->m_templateNames, (std::vector<std::u16string>{u"", u"NDVI", u"Ratio 4/3"}));
    // Every catalog list stays parallel; a floating-point template offers the float formats.
    EXPECT_EQ(server->m_coverageCrsCodes.Count(), 3);
    EXPECT_EQ(server->m_coverageCrsCodes[2], server->m_coverageCrsCodes[0]);
    ASSERT_EQ(server->m_coverageFormats.Count(), 3);
    EXPECT_EQ(Text(server->m_coverageFormats, 1), u"GeoTIFF;HDF;NetCDF");
    // Each template coverage names the bands of its template's output.
    EXPECT_EQ(server->m_bandNames.size(), 3u);
    EXPECT_EQ(server->m_bandNames[1], std::vector<std::u16string>{u"NDVI"});
    // Coverage numbers count from 1, so coverage 3 is the entry at index 2. Its band carries the
    // template name unsanitized.
    EXPECT_EQ(BandName(*server, 3, 0), u"Ratio 4/3");
    // All three share the dataset's source.
    EXPECT_EQ(server->GetCoverageSource(3), server->GetCoverageSource(1));
    EXPECT_EQ(CatalogCodes(log), std::vector<LONG>{81044});
}

TEST_F(ImageServerTest, TemplatesOfADatasetThatWasNotPublishedAddNothing) {
    RasterSpec raster;
    raster.epsg = 0;  // no reference system: the dataset is not published
    fakes::ImageServiceSpec spec = SpecOver(raster);
    // The service does have a reference system, so it is the dataset's missing one that decides
    // here.
    spec.reference = Epsg(4326);
    spec.templateCoverages = true;
    spec.templates = {u"NDVI"};
    Attach(spec);
    // An empty result in dataset mode is still S_OK, unlike the S_FALSE of an unusable
    // service-mode grid, so callers have to look at the coverage count.
    EXPECT_EQ(Build(), S_OK);
    EXPECT_EQ(server->m_coverageCount, 0);
    EXPECT_EQ(server->m_coverageSourceNames.Count(), 0);
}

TEST_F(ImageServerTest, ViewsAreCheckedBeforeAnythingIsBuilt) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.views = {u"natural"};
    // With this flag a request without a view is refused instead of falling back to dataset mode.
    spec.viewRequired = true;
    Attach(spec);
    EXPECT_EQ(Build(), E_INVALIDARG);
    EXPECT_EQ(Build(u"unknown"), E_INVALIDARG);
    // A listed view followed by extra characters is no match; the whole name has to agree.
    EXPECT_EQ(Build(u"natural'--"), E_INVALIDARG);
    EXPECT_EQ(server->m_coverageCount, 0);
    // No view reached the service, so the check comes before the selection.
    EXPECT_TRUE(service->selected.empty());
    // The refusals leave nothing behind that would block a valid build on the same server.
    ASSERT_EQ(Build(u"natural"), S_OK);
}

TEST_F(ImageServerTest, TheModeOfTheBuildDecidesLaterRequestsWhateverTheirView) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.views = {u"natural", u"false-colour"};
    Attach(spec);
    // Built in dataset mode; a later request with a viewID neither rebuilds nor switches to the
    // service-mode grid (there is none).
    ASSERT_EQ(Build(), S_OK);
    ASSERT_EQ(Build(u"natural"), S_OK);
    EXPECT_EQ(server->m_buildMode, ImageBuildMode::Dataset);
    // The later request succeeded without selecting its view on the service.
    EXPECT_TRUE(service->selected.empty());
    ComPtr<IEnvelope> extent;
    // In dataset mode the extent and the cell size are still available without a service-mode
    // grid.
    ASSERT_EQ(server->GetCoverageExtent(1, extent.Out()), S_OK);
    double cellX = 0, cellY = 0;
    ASSERT_EQ(server->GetCoverageCellSize(1, &cellX, &cellY), S_OK);
    EXPECT_DOUBLE_EQ(cellX, 10);

    // And the other way round: a service-mode catalog stays one even without a viewID; a request
    // for another view is refused, not answered with the pixels of the view it was built for.
    server->ReleaseCatalog();
    EXPECT_EQ(server->m_buildMode, ImageBuildMode::None);
    ASSERT_EQ(Build(u"natural"), S_OK);
    ASSERT_EQ(Build(), S_OK);
    // View names are compared without regard to case, so this counts as the view the catalog was
    // built for.
    ASSERT_EQ(Build(u"NATURAL"), S_OK);
    // The view is listed by the service and would be valid for a fresh build; it is refused
    // because the catalog belongs to another one.
    EXPECT_EQ(Build(u"false-colour"), E_INVALIDARG);
    EXPECT_EQ(server->m_buildMode, ImageBuildMode::Service);
    EXPECT_EQ(server->m_coverageCount, 1);
}

TEST_F(ImageServerTest, ARemoteSourceNeedsAnImageReaderTheHostDoesNotHave) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.dataSource = MakeComObject<fakes::RemoteSource>().As<IUnknown>();
    Attach(spec);
    // A source that cannot be opened gives a failure code, in contrast to the S_OK or S_FALSE of
    // builds that merely publish nothing.
    EXPECT_TRUE(FAILED(Build()));
    EXPECT_EQ(server->m_coverageCount, 0);
    EXPECT_FALSE(server->m_imageReader);
}

TEST_F(ImageServerTest, WithoutAnImageServiceEveryBuildIsRefused) {
    // Attach was not called, so the server has no service to ask.
    EXPECT_EQ(Build(), E_INVALIDARG);
}

}  // namespace
