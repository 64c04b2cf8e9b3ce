// The descriptions of the host's own image services, made of GDAL rasters as the sample
// services are (a single scene with two processing templates and two views, the scene as a
// mosaic of four tiles, an elevation service, a service with time), in both ways of
// publishing: compared with tests/golden/image and validated against the OGC schemas.
#include <gtest/gtest.h>

#include <functional>

#include "server/catalog_identity.h"
#include "documents/document_text.h"
#include "host/com/utf.h"
#include "image_fixture.h"
#include "support/schema_validator.h"

namespace imagedocs {
namespace {

using namespace std::string_literals;

// The sources keep the order in which they are given, and for NDVI that matters: it is near
// infrared minus red, divided by their sum, which on Landsat 7 means band 4 before band 3.
DerivedBandDefinition Derived(const char* function, int a, int b) {
    DerivedBandDefinition band;
    band.function = function;
    band.sources = {a, b};
    return band;
}

// The sample scene's service: NDVI of bands 4 and 3, the ratio of bands 5 and 6.
ImageServiceDefinition SceneService(ImageDocsService& service) {
    // The raster has to be in the data folder of this service, since the definition below names
    // its file without a folder.
    wcstest::WriteRaster(service.DataDir(), LandsatRaster());
    ImageServiceDefinition image;
    image.name = "landsat";
    // The ampersand has to come out escaped in the XML answers, which the schema validation would
    // otherwise reject.
    image.description = "Landsat 7 ETM+ bands 1-5 and 7, with NDVI & a short-wave infrared ratio";
    image.path = "landsat.tif";
    image.templateCoverages = true;
    image.templates = {{"None", {}},
                       {"NDVI", {Derived("normalized_difference", 4, 3)}},
                       {"SWIR_ratio", {Derived("band_ratio", 5, 6)}}};
    // The ndvi view refers to its processing template by name, so the name must match an entry in
    // the templates above. The natural view uses no template and picks bands 3, 2 and 1.
    image.views = {{"ndvi", {}, {}, "NDVI"}, {"natural", {}, {3, 2, 1}, ""}};
    return image;
}

// Writes four tiles of 35 by 35 cells that together cover 70 by 70, and lists their files in the
// mosaic row by row. The files are named by row, then column, as in landsat_1_0.tif.
ImageServiceDefinition MosaicService(ImageDocsService& service) {
    ImageServiceDefinition image;
    image.name = "landsat_mosaic";
    image.description = "The Landsat scene served as one mosaic of its four tiles";
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            RasterSpec tile = LandsatRaster();
            tile.name = "landsat_" + std::to_string(row) + "_" + std::to_string(column);
            tile.width = tile.height = 35;
            // Columns move the origin to larger x and rows to smaller y, because y falls from the
            // top row downwards. The step of 35 cells equals the tile size, so neighbouring tiles
            // meet without a gap or an overlap; change one and the other has to follow.
            tile.originX += column * 35 * tile.cellX;
            tile.originY -= row * 35 * tile.cellY;
            wcstest::WriteRaster(service.DataDir(), tile);
            image.mosaic.push_back(tile.name + ".tif");
        }
    image.views = {{"natural", {}, {3, 2, 1}, ""}};
    return image;
}

// Elevations of 32-bit integers, which the service hands out in fixed point.
ImageServiceDefinition ElevationService(ImageDocsService& service) {
    // 35 columns and 40 rows of 0.02 make the raster 0.7 wide and 0.8 high.
    RasterSpec dem;
    dem.name = "elev";
    dem.type = GDT_Int32;
    dem.originX = 5.75;
    dem.originY = 50.2;
    dem.cellX = dem.cellY = 0.02;
    dem.width = 35;
    dem.height = 40;
    dem.hasNoData = true;
    dem.noData = -9999;
    wcstest::WriteRaster(service.DataDir(), dem);
    ImageServiceDefinition image;
    image.name = "elevation";
    image.description = "Elevation in metres";
    image.path = "elev.tif";
    image.dataType = kImageDataElevation;
    image.views = {{"dem", {}, {}, ""}};
    return image;
}

ImageServiceDefinition TimeService(ImageDocsService& service) {
    // SceneService also writes the raster into the folder of the service, so nothing has to be
    // written here.
    ImageServiceDefinition image = SceneService(service);
    image.name = "landsat_time";
    image.description = "The Landsat scene with a time extent of one month, daily";
    image.templateCoverages = false;
    // The views have to be replaced along with the templates, since the scene's ndvi view names a
    // template that is gone after this.
    image.templates.clear();
    image.views = {{"scene", {}, {}, ""}};
    image.hasTime = true;
    image.time = {36557.0, 36585.0, 1, 5, ""};  // 2000-02-01 to 2000-02-29
    return image;
}

// One service published in one way. The definition is a function and not a value because making it
// writes rasters into the folder of a particular host, which exists only once the test runs the
// case.
struct HostCase {
    const char* golden;  // prefix of the golden files
    std::function<ImageServiceDefinition(ImageDocsService&)> define;
    const char16_t* viewId;  // empty: the dataset with its template coverages
    bool capabilities;
};

// A view id must be the name of a view that the function in the same row defines. Services appear
// in more than one row to be published both as a view and as a dataset.
std::vector<HostCase> HostCases() {
    return {
        {"host_scene_view", SceneService, u"natural", true},
        {"host_scene_ndvi_view", SceneService, u"ndvi", false},
        {"host_scene_dataset", SceneService, u"", true},
        {"host_mosaic_view", MosaicService, u"natural", true},
        {"host_mosaic_dataset", MosaicService, u"", false},
        {"host_elevation_view", ElevationService, u"dem", true},
        {"host_time_view", TimeService, u"scene", true},
    };
}

// One query and what its answer is checked against. The suffix completes the golden file name
// begun by the case, so "_describe100.xml" after "host_time_view" gives
// host_time_view_describe100.xml. The kind goes to UnlistedErrors together with the validation
// errors.
struct Request {
    std::string suffix;
    std::string request;
    const char* schema;
    const char* kind;
};

// Every coverage of the catalog described in each version, and the capabilities when asked.
std::vector<Request> Requests(WCSImageServer& server, bool capabilities) {
    // Version 2.0.1 uses identifiers of its own, while 1.0.0 and 1.1.2 share one list.
    std::string ids10, ids201;
    // Coverages are numbered from 1, and the comma goes before each one but the first, so the list
    // has none at its ends.
    for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage) {
        ids10 += (coverage > 1 ? "," : "") + Utf16ToUtf8(CoverageIdentifier10(server, coverage));
        ids201 += (coverage > 1 ? "," : "") + Utf16ToUtf8(CoverageIdentifier201(server, coverage));
    }
    // The parameter that carries the identifiers has a different name in each version: coverage,
    // identifiers and coverageId.
    std::vector<Request> requests = {
        {"_describe100.xml", "request=DescribeCoverage&version=1.0.0&coverage=" + ids10,
         "wcs/1.0.0/describeCoverage.xsd", "DescribeCoverage10"},
        {"_describe112.xml", "request=DescribeCoverage&version=1.1.2&identifiers=" + ids10,
         "wcs/1.1/wcsDescribeCoverage.xsd", "DescribeCoverage11"},
        {"_describe201.xml", "request=DescribeCoverage&version=2.0.1&coverageId=" + ids201,
         "local/wcs20-all.xsd", "DescribeCoverage201"},
    };
    if (capabilities) {
        requests.push_back({"_capabilities100.xml", "request=GetCapabilities&version=1.0.0",
                            "wcs/1.0.0/wcsCapabilities.xsd", "Capabilities10"});
        requests.push_back({"_capabilities112.xml", "request=GetCapabilities&version=1.1.2",
                            "wcs/1.1/wcsGetCapabilities.xsd", "Capabilities11"});
        requests.push_back({"_capabilities201.xml", "request=GetCapabilities&version=2.0.1",
                            "local/wcs20-all.xsd", "Capabilities201"});
    }
    return requests;
}

// Each case gets a new host, so rasters and settings of one service cannot leak into the next.
TEST(ImageGoldenHostServices, EveryServiceInBothWaysOfPublishing) {
    ASSERT_TRUE(wcstest::SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    for (const HostCase& c : HostCases()) {
        SCOPED_TRACE(c.golden);
        ImageDocsService host;
        // The definition is made first, which writes the rasters, then handed to the host, and
        // only then published. The requests are built last because they read the coverages of the
        // server.
        host.UseHostService(c.define(host));
        host.PublishHostService(c.viewId);
        // Without coverages the identifier lists would be empty and the describe requests would
        // name nothing.
        ASSERT_GT(host.Server().m_coverageCount, 0);
        for (const Request& r : Requests(host.Server(), c.capabilities)) {
            SCOPED_TRACE(r.request);
            const Response answer = host.Ask("service=WCS&" + r.request);
            // An answer of another type, such as an exception report, ends the test here and
            // prints its body, before it can be compared with a golden file.
            ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
            ExpectGolden(c.golden + r.suffix, answer.body);
            // Only errors that UnlistedErrors leaves over fail the test, and each is reported on
            // its own so that one run shows them together.
            const auto errors = wcstest::UnlistedErrors(wcstest::ValidityErrors(r.schema, answer.body), r.kind);
            for (const wcstest::SchemaError& error : errors) ADD_FAILURE() << wcstest::LineAndMessage(error);
        }
    }
}

// The service with time as an EO coverage set: the coverage and its series within the service's
// time (golden, schema-valid), and a time outside it refused.
TEST(ImageGoldenHostServices, EOCoverageSetOfTheServiceWithTime) {
    ASSERT_TRUE(wcstest::SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    ImageDocsService host;
    host.UseHostService(TimeService(host));
    host.PublishHostService(u"scene");
    WCSImageServer& server = host.Server();
    // The request below names coverage 1 and its series, and the count of two matches relies on
    // there being no other coverage.
    ASSERT_EQ(server.m_coverageCount, 1);
    // The mode the catalog build records for the one coverage the service renders.
    server.m_buildMode = ImageBuildMode::Service;
    // The text stops inside the open parenthesis of the time subset, so each use has to add its
    // two times and close it. The eoId list holds two identifiers, the coverage and its dataset
    // series.
    const std::string request =
        "service=WCS&version=2.0.1&request=DescribeEOCoverageSet&eoId=" +
        Utf16ToUtf8(CoverageIdentifier10(server, 1)) + "," +
        Utf16ToUtf8(DatasetSeriesIdentifier(server, 1)) + "&subset=phenomenonTime(";
    // Both days lie within the service's time of 2000-02-01 to 2000-02-29, so the coverage and the
    // series should both match.
    const Response within =
        host.Ask(request + "\"2000-02-05T00:00:00Z\",\"2000-02-06T00:00:00Z\")&subset=long(-40,-30)");
    ASSERT_EQ(within.contentType, "text/xml") << within.body;
    // The search includes the blanks around the equals sign, so it depends on how the answer is
    // laid out as well as on the count.
    EXPECT_NE(within.body.find("numberMatched = \"2\""), std::string::npos);
    ExpectGolden("host_time_view_eo_coverage_set.xml", within.body);
    const auto errors = wcstest::UnlistedErrors(
        wcstest::ValidityErrors("local/wcs20-all.xsd", within.body), "EOCoverageSetDescription201");
    for (const wcstest::SchemaError& error : errors) ADD_FAILURE() << wcstest::LineAndMessage(error);

    // January 2001 lies after the end of the service's time. The refusal must blame the time, by
    // its locator, and not the identifiers, which were accepted in the request before.
    const Response outside = host.Ask(request + "\"2001-01-01\",\"2001-01-02\")");
    EXPECT_NE(outside.contentType, "text/xml");
    EXPECT_NE(outside.body.find("exceptionCode=\"InvalidParameterValue\""), std::string::npos)
        << outside.body;
    EXPECT_NE(outside.body.find("locator=\"Time\""), std::string::npos) << outside.body;
}

}  // namespace
}  // namespace imagedocs
