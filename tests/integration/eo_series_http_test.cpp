// DescribeEOCoverageSet through wcsd over HTTP on a cube of twelve monthly slices and on the
// Landsat scene's four tiles listed with acquisition dates: the services take their time from
// their items, and the sets answer by identifier, box and time, by GET and by POST.
#include <gtest/gtest.h>

#include <string>

#include "support/eo_series.h"
#include "support/md_cube.h"
#include "support/test_env.h"
#include "wcsd_process.h"

namespace wcstest {
namespace {

namespace fs = std::filesystem;

// Runs two image services in one wcsd process and checks which of their coverages a set request
// selects. SeriesConfig writes the cube and the dated tiles into a folder and returns settings
// that refer to them, so the same folder must then receive the configuration file. The test sends
// a table of GET requests, reading the period of the dataset series out of the XML with
// SeriesPeriod, and then compares a POST with the equivalent GET.
nlohmann::json SeriesConfig(const fs::path& folder) {
    MakeSeriesCube(folder / "monthly.nc");
    nlohmann::json items = nlohmann::json::array(), mosaic = nlohmann::json::array();
    // One loop fills both lists, so the mosaic and its catalog name the same tiles. The first
    // dimension of a tile is taken as its StdTime, so a tile must have at least one.
    for (const ImageItemDefinition& tile : WriteDatedTiles(folder)) {
        items.push_back({{"path", tile.path.string()}, {"dimensions", {{"StdTime", tile.dimensions.front().second}}}});
        mosaic.push_back({{"path", tile.path.string()}});
    }
    const nlohmann::json properties = {{"SupportEOProfile", true}};
    return {
        {"listen", {{"address", "127.0.0.1"}, {"port", 0}}},
        {"output", {{"root", (folder / "output").string()}}},
        {"registry", (folder / "registry.json").string()},
        {"services",
         {{{"name", "sst"},
           {"kind", "image"},
           {"properties", properties},
           {"image",
            {{"multidimensional", "monthly.nc"}, {"crs", "EPSG:4326"}, {"catalog", {{"cube_slices", true}}}}}},
          {{"name", "scenes"},
           {"kind", "image"},
           {"properties", properties},
           {"image", {{"mosaic", mosaic}, {"catalog", {{"items", items}}}}}}}},
    };
}

std::string SeriesPeriod(const std::string& body) {
    // The searches for the positions start at the series description, which skips periods of
    // coverages described before it. Without a series all three finds fail and the result is
    // "none".
    const std::size_t series = body.find("<wcseo:DatasetSeriesDescription ");
    const std::size_t begin = body.find("<gml:beginPosition>", series);
    const std::size_t end = body.find("<gml:endPosition>", series);
    if (series == std::string::npos || begin == std::string::npos || end == std::string::npos) return "none";
    // The offsets 19 and 17 are the lengths of the two opening tags, and 20 is the length of a
    // time such as 2000-01-01T00:00:00Z.
    return body.substr(begin + 19, 20) + "/" + body.substr(end + 17, 20);
}

TEST(EOSeriesHttp, TheSetsOfTheMonthlyCubeAndTheDatedTilesAnswerByIdentifierBoxAndTime) {
    const fs::path folder = MakeTempDir("eo_series_http");
    WcsdProcess server({"--config", WriteConfig(folder, SeriesConfig(folder)).string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    auto client = server.Client();
    const std::string sets = "?service=WCS&version=2.0.1&request=DescribeEOCoverageSet&eoId=";
    struct Case {
        std::string path;
        int status;
        const char* expected;  // a text of the answer
        const char* period;    // the dataset series' period; nullptr: not checked
    };
    // Selection does not shorten the series: the first case matches two slices but still reports
    // the full year. A box or period that leaves nothing in a series gives 200 with zero matches,
    // while a time outside the coverage sst itself gives 404.
    const Case cases[] = {
        // The instant where January and February meet.
        {"/wcs/sst" + sets + "sst,ds_sst&subset=phenomenonTime(%222000-02-01T00:00:00Z%22)", 200,
         "numberMatched = \"2\"", "2000-01-01T00:00:00Z/2001-01-01T00:00:00Z"},
        {"/wcs/sst" + sets + "ds_sst&subset=long(2.1,2.9)&subset=lat(41.1,41.9)&containment=contains", 200,
         "numberMatched = \"0\"", nullptr},
        {"/wcs/sst" + sets + "sst&subset=phenomenonTime(%221999-01-01%22,%221999-02-01%22)", 404,
         "locator=\"Time\"", nullptr},
        {"/wcs/scenes" + sets + "ds_scenes&subset=phenomenonTime(%222001-03-10%22,%222001-03-25%22)", 200,
         "numberMatched = \"1\"", "2001-03-04T12:30:00Z/2001-04-21T12:30:00Z"},
        {"/wcs/scenes" + sets + "scenes,ds_scenes&subset=long(-34,-33)", 200, "numberMatched = \"0\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = client->Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        EXPECT_NE(res->body.find(c.expected), std::string::npos) << res->body;
        if (c.period) {
            EXPECT_EQ(SeriesPeriod(res->body), c.period);
        }
    }

    // The trim has equal ends, which makes it the same instant as in the first case, where two
    // months meet.
    const std::string xml =
        "<wcseo:DescribeEOCoverageSet xmlns:wcseo=\"http://www.opengis.net/wcs/wcseo/1.0\" "
        "xmlns:wcs=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\" version=\"2.0.1\">"
        "<wcseo:eoId>sst,ds_sst</wcseo:eoId><wcs:DimensionTrim><wcs:Dimension>phenomenonTime</wcs:Dimension>"
        "<wcs:TrimLow>2000-02-01T00:00:00Z</wcs:TrimLow><wcs:TrimHigh>2000-02-01T00:00:00Z</wcs:TrimHigh>"
        "</wcs:DimensionTrim></wcseo:DescribeEOCoverageSet>";
    auto posted = client->Post("/wcs/sst", xml, "text/xml");
    auto asked = client->Get("/wcs/sst" + sets +
                             "sst,ds_sst&subset=phenomenonTime(2000-02-01T00:00:00Z,2000-02-01T00:00:00Z)");
    // Both results are checked before either is dereferenced, as a failed connection leaves them
    // empty.
    ASSERT_TRUE(posted && asked);
    EXPECT_EQ(posted->status, 200) << posted->body;
    EXPECT_EQ(posted->get_header_value("Content-Type").rfind("text/xml", 0), 0u);
    // The bodies must agree byte for byte, so an answer may not depend on how the request was
    // sent.
    EXPECT_EQ(posted->body, asked->body);
    EXPECT_EQ(server.Terminate(), 0);
}

}  // namespace
}  // namespace wcstest
