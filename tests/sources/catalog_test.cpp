// The coverage catalog: adding rasters, names, codes, formats, the geographic fallback,
// identifier resolution and the small shared routines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/com/utf.h"
#include "host/core/log_sink.h"
#include "host/geometry/interfaces.h"
#include "host/raster/pixel_types.h"
#include "server/catalog_geographic_fallback.h"
#include "server/catalog_identity.h"
#include "server/catalog_pixel_type.h"
#include "sources/wcs_server.h"
#include "raster_fixtures.h"
#include "support/test_env.h"
#include "../protocol/recorded_problems.h"

namespace {

// Fills a WCSServer by hand and reads its catalog back. The fixture writes small GeoTIFF files to
// a temporary folder and passes them to AddCoverage, which appends to parallel lists on the
// server; the tests compare those lists directly. Lists are indexed from 0, while coverage
// numbers, as in GetCoverageSource, start at 1. Options that shape a raster are set before it is
// added, whereas the identifier mode is switched on a catalog that is already filled. The
// remaining tests call free or static routines with tables of inputs and results.
std::vector<std::u16string> Texts(const BaseArray<BSTR>& list) {
    std::vector<std::u16string> texts;
    for (BSTR text : list) texts.emplace_back(BstrView(text));
    return texts;
}

std::vector<LONG> Codes(const BaseArray<LONG>& list) { return {list.begin(), list.end()}; }

using BandNames = std::vector<std::vector<std::u16string>>;

// The records of the catalog (the host components log on their own too).
std::vector<LogEntry> CatalogEntries(const ScopedLogCapture& log) {
    std::vector<LogEntry> entries;
    for (const LogEntry& entry : log.Entries())
        if (entry.source == "WCSServer.Construct") entries.push_back(entry);
    return entries;
}

// The members are initialised anew for each test, because the test framework builds a new fixture
// object every time, so no coverage carries over from one test to the next.
class CatalogTest : public testing::Test {
protected:
    std::filesystem::path Raster(const std::string& name, const RasterSpec& spec) {
        return WriteRaster(m_dir / name, spec);
    }
    // The file takes its name from the coverage, so two rasters in one test need different names
    // or the second is written to the path of the first.
    void Add(const std::u16string& name, const RasterSpec& spec, const std::u16string& description = u"about") {
        // The temporary pointer returned by OpenRaster lives until the end of the statement, which
        // keeps the raster alive for the whole call.
        server->AddCoverage(name, description, OpenRaster(Raster(Utf16ToUtf8(name) + ".tif", spec)).Get());
        // Taken from the list of sources rather than counted up per call, because AddCoverage may
        // skip a raster and a skipped one must not count.
        server->m_coverageCount = server->m_coverageSources.Count();
    }

    std::filesystem::path m_dir = wcstest::MakeTempDir("catalog");
    ComPtr<WCSServer> server = MakeComObject<WCSServer>();
};

TEST_F(CatalogTest, AddCoverageRecordsOneEntry) {
    RasterSpec spec;
    spec.bands = 2;
    Add(u"Elevation (m) #2", spec, u"Heights & depths");
    EXPECT_EQ(server->m_coverageSources.Count(), 1);
    // The space and the # each become an underscore, which gives two in a row before the 2. The
    // parentheses stay.
    EXPECT_EQ(Texts(server->m_coverageNames), std::vector<std::u16string>{u"Elevation_(m)__2"});
    EXPECT_EQ(Texts(server->m_coverageSourceNames), std::vector<std::u16string>{u"Elevation_(m)__2"});
    // The description keeps its spaces and its ampersand: it is stored neither cleaned like the
    // name nor escaped.
    EXPECT_EQ(Texts(server->m_coverageDescriptions), std::vector<std::u16string>{u"Heights & depths"});
    EXPECT_EQ(Codes(server->m_coverageCrsCodes), std::vector<LONG>{4326});
    // The default raster is in 4326, which is recorded for the coverage but left out of the native
    // codes.
    EXPECT_TRUE(Codes(server->m_nativeCrsCodes).empty());
    EXPECT_EQ(server->m_bandNames, (BandNames{{u"Band_1", u"Band_2"}}));
    // Code 3 is the 8-bit type that PixelTypeName calls Byte.
    EXPECT_EQ(server->m_pixelType, 3);
}

TEST_F(CatalogTest, NativeCodesAreDistinctAndSkipGeographic) {
    RasterSpec utm;
    utm.epsg = 26911;
    utm.originX = 500000;
    utm.originY = 4000000;
    utm.cellSize = 30;
    Add(u"a", utm);
    Add(u"b", utm);
    Add(u"c", RasterSpec{});
    // This list has one code per coverage, repeats included, so that it stays in step with the
    // other lists. The native list below holds 26911 once.
    EXPECT_EQ(Codes(server->m_coverageCrsCodes), (std::vector<LONG>{26911, 26911, 4326}));
    EXPECT_EQ(Codes(server->m_nativeCrsCodes), std::vector<LONG>{26911});
    EXPECT_EQ(server->m_bandNames, (BandNames{{u"Band_1"}, {u"Band_1"}, {u"Band_1"}}));
}

TEST_F(CatalogTest, SupportedFormatsPerPixelType) {
    struct Case {
        GDALDataType type;
        int bands;
        bool palette;
        std::u16string formats;
    };
    // Byte rasters with one or three bands get every format, and two bands lose JPEG. A colormap
    // costs both HDF and JPEG. Unsigned 16-bit data keeps PNG but signed does not, 32-bit and
    // 64-bit real types are left with GeoTIFF and HDF, and complex data with GeoTIFF alone.
    const Case cases[] = {
        {GDT_Byte, 1, false, u"GeoTIFF;HDF;JPEG;JPEG2000;PNG"},
        {GDT_Byte, 3, false, u"GeoTIFF;HDF;JPEG;JPEG2000;PNG"},
        {GDT_Byte, 2, false, u"GeoTIFF;HDF;JPEG2000;PNG"},
        {GDT_Byte, 1, true, u"GeoTIFF;JPEG2000;PNG"},
        {GDT_UInt16, 1, false, u"GeoTIFF;HDF;JPEG2000;PNG"},
        {GDT_Int16, 1, false, u"GeoTIFF;HDF;JPEG2000"},
        {GDT_Int32, 2, false, u"GeoTIFF;HDF"},
        {GDT_Float32, 1, false, u"GeoTIFF;HDF"},
        {GDT_Float64, 5, false, u"GeoTIFF;HDF"},
        {GDT_CFloat32, 1, false, u"GeoTIFF"},
    };
    server->m_rgbImagery = false;  // keep colormaps as they are
    int index = 0;
    for (const Case& c : cases) {
        RasterSpec spec;
        spec.type = c.type;
        spec.bands = c.bands;
        spec.palette = c.palette;
        // The running index gives each case its own coverage name and therefore its own file.
        Add(u"r" + AsciiToUtf16(std::to_string(index++)), spec);
    }
    std::vector<std::u16string> formats = Texts(server->m_coverageFormats);
    // Stops the test on a wrong count, since the loop below uses the same index for both lists.
    ASSERT_EQ(formats.size(), std::size(cases));
    for (std::size_t i = 0; i < formats.size(); ++i)
        EXPECT_EQ(formats[i], cases[i].formats) << "case " << i << " type " << cases[i].type;
}

TEST_F(CatalogTest, ColormapIsExpandedToRgb) {
    RasterSpec spec;
    spec.palette = true;
    Add(u"landuse", spec);
    // A second colormap raster shows that band names start again for each coverage instead of
    // piling up.
    Add(u"landuse2", spec);
    ComPtr<IRasterBandCollection> bands;
    QueryInterfaceAs(server->GetCoverageSource(1), bands.Out());
    LONG count = 0;
    bands->get_Count(&count);
    EXPECT_EQ(count, 3);
    // The formats are chosen for the expanded raster. As three byte bands it regains HDF and JPEG,
    // which a raster with its colormap still in place does not get.
    EXPECT_EQ(Texts(server->m_coverageFormats)[0], u"GeoTIFF;HDF;JPEG;JPEG2000;PNG");
    // Each expanded raster names its own three colour bands.
    const std::vector<std::u16string> rgb = {u"Band_1", u"Band_2", u"Band_3"};
    EXPECT_EQ(server->m_bandNames, (BandNames{rgb, rgb}));
}

TEST_F(CatalogTest, EachCoverageNamesItsOwnBands) {
    RasterSpec elevation;
    elevation.bandDescriptions = {"elevation"};
    RasterSpec classes;
    classes.palette = true;
    RasterSpec bad;
    bad.epsg = 0;  // no reference system: not published, so it names nothing
    RasterSpec imagery;
    imagery.bands = 6;
    // An empty description becomes Band_ plus the band's position, counted from 1. The second red
    // is band 6 and becomes red_6.
    imagery.bandDescriptions = {"blue", "", "red", "near infrared", "", "red"};
    Add(u"elevation", elevation);
    Add(u"classes", classes);
    Add(u"bad", bad);
    Add(u"imagery", imagery);
    // Four rasters were added but three entries exist. The skipped one leaves no gap, so the
    // imagery names sit at index 2, in step with its source.
    EXPECT_EQ(server->m_bandNames,
              (BandNames{{u"elevation"},
                         {u"Band_1", u"Band_2", u"Band_3"},
                         {u"blue", u"Band_2", u"red", u"near infrared", u"Band_5", u"red_6"}}));
    EXPECT_EQ(server->m_coverageSources.Count(), 3);
}

TEST_F(CatalogTest, ColormapsStayWhenExpansionIsOff) {
    // Must be set before the raster is added, because the bands and formats recorded then depend
    // on it.
    server->m_expandColormaps = false;
    RasterSpec classes;
    classes.palette = true;
    Add(u"classes", classes);
    ComPtr<IRasterBandCollection> bands;
    QueryInterfaceAs(server->GetCoverageSource(1), bands.Out());
    LONG count = 0;
    bands->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(server->m_bandNames, (BandNames{{u"Band_1"}}));
    EXPECT_EQ(Texts(server->m_coverageFormats), std::vector<std::u16string>{u"GeoTIFF;JPEG2000;PNG"});
}

TEST(CatalogRoutinesTest, BandNamesAreUniqueWithinACoverage) {
    using Names = std::vector<std::u16string>;
    struct Case {
        Names descriptions;
        Names names;
    };
    // A name already taken gets the band's position as a suffix, and gets it again if the result
    // is taken too. In the last case band 3 wants x, which is taken, then x_3, which is taken as
    // well, and ends as x_3_3. In the case before it, the default name Band_2 is already used by
    // the first band.
    const Case cases[] = {
        {{}, {}},
        {{u"", u""}, {u"Band_1", u"Band_2"}},
        {{u"red", u"red", u"red"}, {u"red", u"red_2", u"red_3"}},
        {{u"Red", u"red"}, {u"Red", u"red_2"}},  // the range subsets compare names without case
        {{u"a b", u"a_b"}, {u"a b", u"a_b_2"}},  // both are the field name a_b
        {{u"Band_2", u""}, {u"Band_2", u"Band_2_2"}},
        {{u"x", u"x_3", u"x"}, {u"x", u"x_3", u"x_3_3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeBandNames(c.descriptions), c.names);
}

TEST_F(CatalogTest, RasterWithoutEpsgCodeIsPublishedOnGeographicGrid) {
    RasterSpec spec;
    spec.epsg = 0;
    // A projection given as text, without an EPSG code, is what sends the raster to the geographic
    // grid. With neither a code nor a text it would be skipped, as a later test shows.
    spec.wkt = CustomTransverseMercatorWkt();
    spec.originX = 480000;
    spec.originY = 5300000;
    spec.cellSize = 1000;
    spec.width = 40;
    spec.height = 30;
    std::filesystem::path file = Raster("tm.tif", spec);

    // Where the projected extent lies in WGS 84, the system the coverage is published in.
    ComPtr<IRasterProps> original;
    // The file is opened separately here, so the expected extent is worked out apart from the
    // raster that is published.
    QueryInterfaceAs(OpenRaster(file).Get(), original.Out());
    ComPtr<IEnvelope> expected;
    original->get_Extent(expected.Out());
    // Projects the envelope in place: the coordinates read below are degrees, not the metres of
    // the file.
    ASSERT_TRUE(SUCCEEDED(expected->Project(server->m_wgs84.Get())));
    double exMin = 0, eyMin = 0, exMax = 0, eyMax = 0;
    expected->QueryCoords(&exMin, &eyMin, &exMax, &eyMax);

    server->AddCoverage(u"tm", u"", OpenRaster(file).Get());
    // An assertion that ends the test, because the code below goes on to use the source of
    // coverage 1.
    ASSERT_EQ(server->m_coverageSources.Count(), 1);
    EXPECT_EQ(Codes(server->m_coverageCrsCodes), std::vector<LONG>{4326});
    ComPtr<IRasterProps> props;
    QueryInterfaceAs(server->GetCoverageSource(1), props.Out());
    ComPtr<ISpatialReference> published;
    props->get_SpatialReference(published.Out());
    ASSERT_TRUE(published);
    LONG publishedCode = 0;
    published->get_FactoryCode(&publishedCode);
    EXPECT_EQ(publishedCode, 4326);
    LONG width = 0, height = 0;
    props->get_Width(&width);
    props->get_Height(&height);
    ComPtr<IEnvelope> extent;
    props->get_Extent(extent.Out());
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    // The grid is anchored at the upper left corner, so xmin and ymax match the projected extent.
    // The other two edges follow from a whole number of cells and may differ from it, so they are
    // not compared.
    EXPECT_DOUBLE_EQ(xmin, exMin);
    EXPECT_DOUBLE_EQ(ymax, eyMax);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The cells must be square: width per column and height per row agree although the projected
    // extent need not divide evenly.
    EXPECT_NEAR((xmax - xmin) / width, (ymax - ymin) / height, 1e-12);
    // About 1 km cells, a little under 0.01 degrees at this latitude.
    EXPECT_NEAR((xmax - xmin) / width, 0.011, 0.004);
}

TEST_F(CatalogTest, RasterWithoutReferenceSystemIsSkippedWithRecord) {
    RasterSpec spec;
    spec.epsg = 0;
    // The capture has to exist before the raster is added, or the record would be missed.
    ScopedLogCapture log;
    Add(u"nowhere", spec);
    // A skipped raster must leave no trace in any list, since a name without a source would put
    // the lists out of step.
    EXPECT_EQ(server->m_coverageSources.Count(), 0);
    EXPECT_EQ(server->m_coverageNames.Count(), 0);
    std::vector<LogEntry> entries = CatalogEntries(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, 40);
    EXPECT_EQ(entries[0].level, 3);
    EXPECT_EQ(entries[0].source, "WCSServer.Construct");
    EXPECT_EQ(entries[0].text, "Specified CRS is wrong, coverage can't be projected.");
}

TEST(GeographicGridTest, FitsOrRefuses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double cellSize, xmin, ymin, xmax, ymax;
        bool fits;
        LONG columns, rows;
    };
    // A side of the grid is the extent divided by the cell size, plus 0.6, cut to a whole number:
    // 10 / 0.5 + 0.6 = 20.6 gives 20 columns. The NaN rows matter because a comparison with NaN is
    // false, so a plain test for a size of zero or less would let NaN through.
    const Case cases[] = {
        {0.5, 10, 40, 20, 45, true, 20, 10},
        {0.3, 0, 0, 1, 1, true, 3, 3},      // 3.33 + 0.6 truncates to 3
        {0.4, 0, 0, 1, 1, true, 3, 3},      // 2.5 + 0.6 truncates to 3
        {10, 0, 0, 1, 1, false, 0, 0},      // narrower than half a cell: no column
        {0, 0, 0, 1, 1, false, 0, 0},
        {-0.5, 0, 0, 1, 1, false, 0, 0},
        {nan, 0, 0, 1, 1, false, 0, 0},
        {inf, 0, 0, 1, 1, false, 0, 0},
        {0.5, 20, 0, 10, 1, false, 0, 0},    // reversed in x
        {0.5, 0, 5, 1, 1, false, 0, 0},      // reversed in y
        {0.5, nan, 0, 1, 1, false, 0, 0},
        {1e-12, 0, 0, 180, 90, false, 0, 0},  // beyond any column count
    };
    for (const Case& c : cases) {
        GeographicGrid grid;
        bool fits = FitGeographicGrid(c.cellSize, c.xmin, c.ymin, c.xmax, c.ymax, grid);
        EXPECT_EQ(fits, c.fits) << c.cellSize << " " << c.xmin << " " << c.xmax;
        // The grid is compared only when a fit was both expected and found; a mismatch has already
        // been reported above.
        if (!fits || !c.fits) continue;
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_DOUBLE_EQ(grid.xmin, c.xmin);
        EXPECT_DOUBLE_EQ(grid.ymax, c.ymax);
        // The far edges come from whole cells, not from the input. With cells of 0.3 over 0 to 1,
        // three columns end at 0.9 and three rows reach down to 0.1.
        EXPECT_DOUBLE_EQ(grid.xmax, c.xmin + c.columns * c.cellSize);
        EXPECT_DOUBLE_EQ(grid.ymin, c.ymax - c.rows * c.cellSize);
    }
}

using Entries = RecordedProblems::Entries;

// The expected number counts from 1, and 0 means that nothing was found. The problems are the
// recorded pairs of code and locator, empty when the lookup succeeds.
struct ResolveCase {
    std::u16string identifier;
    LONG expected;
    Entries problems;
};

// The numbers in the tables follow the order of adding: elevation is 1, slope 2 and aspect 3. The
// service name is set as well, because it is accepted as an identifier of its own.
class ResolveTest : public CatalogTest {
protected:
    void SetUp() override {
        Add(u"elevation", RasterSpec{});
        Add(u"slope", RasterSpec{});
        Add(u"aspect", RasterSpec{});
        server->m_serviceName.Assign(u"Terrain");
    }
    void Check(const std::vector<ResolveCase>& cases, bool is201) {
        for (const ResolveCase& c : cases) {
            // A new recorder for each case keeps the problems of one lookup out of the next
            // comparison.
            RecordedProblems problems;
            LONG number = is201 ? server->ResolveCoverageId201(c.identifier, problems)
                                : server->ResolveCoverageId(c.identifier, problems);
            EXPECT_EQ(number, c.expected) << Utf16ToUtf8(c.identifier);
            EXPECT_EQ(problems.Read(), c.problems) << Utf16ToUtf8(c.identifier);
        }
    }
};

TEST_F(ResolveTest, NameMode) {
    const Entries invalid = {{u"InvalidParameterValue", u"COVERAGE"}};
    // Names match without regard to case, and the service name stands for the first coverage. A
    // number is not a name in this mode, so 2 fails. An empty identifier is reported as missing
    // rather than invalid.
    Check({{u"ELEVATION", 1, {}},
           {u"aspect", 3, {}},
           {u"terrain", 1, {}},
           {u"2", 0, invalid},
           {u"nothing", 0, invalid},
           {u"", 0, {{u"MissingParameterValue", u"COVERAGE"}}}},
          false);
    // The 2.0.1 lookup reports the identifier itself, unescaped, as the locator. For an empty
    // identifier there is nothing to quote, so the parameter name COVERAGEID takes its place.
    Check({{u"Slope", 2, {}},
           {u"TERRAIN", 1, {}},
           {u"Coverage1", 0, {{u"NoSuchCoverage", u"Coverage1"}}},
           {u"a<b&c", 0, {{u"NoSuchCoverage", u"a<b&c"}}},
           {u"", 0, {{u"NoSuchCoverage", u"COVERAGEID"}}}},
          true);
}

TEST_F(ResolveTest, NumericMode) {
    server->m_numericCoverageIds = VARIANT_TRUE;
    const Entries invalid = {{u"InvalidParameterValue", u"COVERAGE"}};
    // Leading digits are enough, so 2abc means 2. The value 4294967297 is 2^32 + 1 and would wrap
    // to 1 in 32 bits; it has to be refused instead. Coverage names no longer work here, but the
    // service name still does.
    Check({{u"3", 3, {}},
           {u"2abc", 2, {}},
           {u"0", 0, invalid},
           {u"4", 0, invalid},
           {u"-1", 0, invalid},
           {u"4294967297", 0, invalid},
           {u"elevation", 0, invalid},
           {u"Terrain", 1, {}}},
          false);
    // This version wants the word Coverage, in any case, before the number, so a bare 3 is
    // refused. The range and overflow rules are the same as above.
    Check({{u"coverage3", 3, {}},
           {u"Coverage1", 1, {}},
           {u"Coverage0", 0, {{u"NoSuchCoverage", u"Coverage0"}}},
           {u"Coverage4", 0, {{u"NoSuchCoverage", u"Coverage4"}}},
           {u"Coverage4294967297", 0, {{u"NoSuchCoverage", u"Coverage4294967297"}}},
           {u"3", 0, {{u"NoSuchCoverage", u"3"}}},
           {u"terrain", 1, {}}},
          true);
    // Inherited layer names switch back to name mode.
    server->m_inheritLayerNames = true;
    Check({{u"slope", 2, {}}}, false);
}

// Every identifier the documents write for a coverage names that coverage again in a request of
// the same version, in both identifier modes.
TEST_F(ResolveTest, WrittenIdentifiersResolveToTheirCoverage) {
    for (const VARIANT_BOOL numeric : {VARIANT_FALSE, VARIANT_TRUE}) {
        server->m_numericCoverageIds = numeric;
        for (LONG coverage = 1; coverage <= 3; ++coverage) {
            // Adds the coverage number and the mode to any failure message from inside the loops.
            SCOPED_TRACE(std::to_string(coverage) + (numeric ? " numeric" : " named"));
            EXPECT_EQ(LookUpCoverage10(*server, CoverageIdentifier10(*server, coverage)).coverage, coverage);
            EXPECT_EQ(LookUpCoverage201(*server, CoverageIdentifier201(*server, coverage)).coverage, coverage);
        }
    }
}

TEST_F(CatalogTest, ServiceNameNeedsACoverage) {
    server->m_serviceName.Assign(u"Terrain");
    RecordedProblems problems;
    // With no coverage to stand for, the service name is treated like any unknown identifier. Both
    // lookups share one recorder, so their problems appear in the order of the calls.
    EXPECT_EQ(server->ResolveCoverageId(u"Terrain", problems), 0);
    EXPECT_EQ(server->ResolveCoverageId201(u"Terrain", problems), 0);
    EXPECT_EQ(problems.Read(), (Entries{{u"InvalidParameterValue", u"COVERAGE"}, {u"NoSuchCoverage", u"Terrain"}}));
    EXPECT_EQ(server->GetCoverageSource(1), nullptr);
}

TEST_F(CatalogTest, SharedSourceRule) {
    Add(u"a", RasterSpec{});
    Add(u"b", RasterSpec{});
    IUnknown* first = server->GetCoverageSource(1);
    IUnknown* second = server->GetCoverageSource(2);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // Numbers past the end and 0 both give null, as numbering starts at 1.
    EXPECT_EQ(server->GetCoverageSource(3), nullptr);
    EXPECT_EQ(server->GetCoverageSource(0), nullptr);
    server->m_sharedSourceCount = 2;
    // Coverage 2 lies within the shared count of 2, so it is answered with the first source
    // instead of its own.
    EXPECT_EQ(server->GetCoverageSource(2), first);
}

TEST_F(CatalogTest, EachCoverageHasItsOwnPixelType) {
    RasterSpec byteSpec;
    RasterSpec floatSpec;
    floatSpec.type = GDT_Float32;
    Add(u"byte", byteSpec);
    Add(u"float", floatSpec);
    // The server's own field holds the type of the raster added last, here Float32. That is why
    // the type of a single coverage has to be asked for by number.
    EXPECT_EQ(server->m_pixelType, 9);
    EXPECT_EQ(CoveragePixelType(*server, 1), 3);
    EXPECT_EQ(CoveragePixelType(*server, 2), 9);
    // There is no coverage 7, so the answer falls back to the server's value.
    EXPECT_EQ(CoveragePixelType(*server, 7), 9);
    // A service that fixes the band layout keeps its own value.
    server->m_bandCount = 3;
    EXPECT_EQ(CoveragePixelType(*server, 1), 9);
}

TEST_F(CatalogTest, ReleaseEmptiesEverything) {
    Add(u"a", RasterSpec{});
    server->ReleaseCatalog();
    EXPECT_EQ(server->m_coverageCount, 0);
    EXPECT_EQ(server->m_coverageSources.Count(), 0);
    EXPECT_EQ(server->m_coverageNames.Count(), 0);
    EXPECT_EQ(server->m_coverageFormats.Count(), 0);
    EXPECT_EQ(server->m_coverageCrsCodes.Count(), 0);
    EXPECT_TRUE(server->m_bandNames.empty());
    // Adding after a release must work and start from empty lists: b is the only name, with no a
    // before it.
    Add(u"b", RasterSpec{});
    EXPECT_EQ(Texts(server->m_coverageNames), std::vector<std::u16string>{u"b"});
}

TEST(CatalogRoutinesTest, ParseCrsCode) {
    struct Case {
        std::u16string text;
        std::u16string prefix;
        LONG length;
        LONG code;
    };
    // The length is that of the prefix, 5 or 22. Empty text means 4326, the prefix is matched with
    // regard to case, and a bare number is accepted. Spaces around the digits are allowed, but
    // other characters after them give 0, and so does a number too large for 32 bits, which might
    // otherwise wrap to 1.
    const Case cases[] = {
        {u"", u"EPSG:", 5, 4326},
        {u"EPSG:32632", u"EPSG:", 5, 32632},
        {u"epsg:32632", u"EPSG:", 5, 0},
        {u"urn:ogc:def:crs:EPSG::4326", u"urn:ogc:def:crs:EPSG::", 22, 4326},
        {u"26911", u"EPSG:", 5, 26911},
        {u"EPSG:abc", u"EPSG:", 5, 0},
        {u"EPSG:4294967297", u"EPSG:", 5, 0},
        {u"EPSG:", u"EPSG:", 5, 0},
        {u"EPSG:4326x", u"EPSG:", 5, 0},
        {u"EPSG: 4326 ", u"EPSG:", 5, 4326},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WCSBaseServer::ParseCrsCode(c.text, c.prefix, c.length), c.code) << Utf16ToUtf8(c.text);
}

TEST(CatalogRoutinesTest, PixelTypeNamesAndRanges) {
    // Codes 0 and 3 share the name Byte. Codes without a name, such as 4, give an empty text.
    const std::pair<LONG, std::u16string> names[] = {
        {-1, u""},         {0, u"Byte"},     {3, u"Byte"},     {4, u""},         {5, u"UInt16"},
        {6, u"Int16"},     {7, u"UInt32"},   {8, u"Int32"},    {9, u"Float32"},  {10, u"Float64"},
        {11, u"CFloat32"}, {12, u"CFloat64"}, {13, u""},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(AsciiToUtf16(PixelTypeName(code)), name) << code;
    // The ranges are finer than the names: code 0 holds one bit and code 2 four bits, hence 0 to
    // 15, though code 0 is named Byte. Code 4 has a range but no name, and the complex code 11 a
    // name but no range.
    const std::pair<LONG, std::u16string> ranges[] = {
        {-1, u""},
        {0, u"0 1"},
        {2, u"0 15"},
        {4, u"-128 127"},
        {7, u"0 4294967295"},
        {8, u"-2147483648 2147483647"},
        {9, u"-3.4E+38 3.4E+38"},
        {10, u"-1.7E+308 1.7E+308"},
        {11, u""},
        {14, u""},
        {15, u""},
    };
    for (const auto& [code, range] : ranges) EXPECT_EQ(AsciiToUtf16(PixelValueRange(code)), range) << code;
}

TEST_F(CatalogTest, CreateSpatialReference) {
    ScopedLogCapture log;
    ComPtr<ISpatialReference> reference;
    // The result is 0 for success and 1 for failure, not an HRESULT.
    EXPECT_EQ(server->CreateSpatialReference(32632, reference.Out()), 0);
    ASSERT_TRUE(reference);
    LONG code = 0;
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 32632);
    EXPECT_TRUE(CatalogEntries(log).empty());
    for (LONG bad : {0, -5, 999999}) {
        EXPECT_EQ(server->CreateSpatialReference(bad, reference.Out()), 1) << bad;
        // The pointer held system 32632 before the loop, so this also shows that a failed call
        // does not leave an earlier reference behind.
        EXPECT_FALSE(reference);
    }
    std::vector<LogEntry> entries = CatalogEntries(log);
    // One record for each refused code. The code is 40, as for a skipped raster, but the level is
    // 5 instead of 3.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, 5);
    EXPECT_EQ(entries[0].code, 40);
}

}  // namespace
