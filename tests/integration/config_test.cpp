// Configuration faults are reported with the file name, the JSON path and what was expected,
// and wcsd exits non-zero; problems with single rasters are only logged.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_service.h"
#include "support/test_env.h"

namespace wcstest {
namespace {

namespace fs = std::filesystem;

// The tests run wcsd as a separate process and judge it by exit code, output and, where it stays
// up, its HTTP answers. Typically a test takes a fresh setup from MakeFakeSetup, edits its JSON,
// writes it to disk and passes the path on the command line. RunWcsd serves where the process ends
// by itself, WcsdProcess where it has to keep running. Exit code 2 stands for settings refused
// while the configuration is checked, 1 for an image service whose settings pass that check but
// whose object cannot be made. The last test covers the request command, which answers without a
// client.
TEST(ConfigTest, FaultsNameTheFileThePathAndTheExpectation) {
    struct Case {
        // A merge patch replaces arrays whole but merges objects key by key: a case with
        // "services" drops the services of the fake setup, while {"log": {"level": "loud"}} leaves
        // all other settings as they were.
        const char* change;  // JSON merge patch over the fake setup
        // Looked up as a substring of standard error, so a text may stop early: "$.log.level:
        // expected one of" holds whatever levels are listed after it.
        const char* message;
    } cases[] = {
        {R"({"services": [{"name": "svc", "kind": "imagery", "map": {"layers": []}}]})",
         R"($.services[0].kind: expected "map", "geodata" or "image")"},
        {R"({"services": [{"name": "svc", "kind": "image", "map": {"layers": []}}]})",
         R"($.services[0].map: expected no "map" in an image service (it belongs to map))"},
        {R"({"services": [{"name": "svc", "kind": "image"}]})", "$.services[0].image: expected a value"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "none.tif"}}]})",
         "$.services[0].image.path: expected an existing raster file"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "mosaic": [{"path": "dem.tif"}]}}]})",
         R"($.services[0].image.mosaic: expected no "mosaic" beside "path")"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "templates":
            [{"name": "T", "function": "python", "bands": [1, 1]}]}}]})",
         R"($.services[0].image.templates[0].function: expected "normalized_difference" or "band_ratio")"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "templates":
            [{"name": "T", "function": "band_ratio", "bands": [1]}]}}]})",
         "$.services[0].image.templates[0].bands: expected at least 2 band number(s)"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "views":
            [{"name": "v", "template": "T"}]}}]})",
         "$.services[0].image.views[0].template: expected the name of a template of the service"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "views":
            [{"name": "v"}, {"name": "V"}]}}]})",
         "$.services[0].image.views[1].name: expected a view name not used before"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "view_required": true}}]})",
         "$.services[0].image.view_required: expected false for a service without views"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "time":
            {"start": "2014-03-01", "end": "2014-02-30"}}}]})",
         "$.services[0].image.time.end: expected a date"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "time":
            {"start": "2014-03-02", "end": "2014-03-01"}}}]})",
         "$.services[0].image.time.end: expected a date not before the start"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "time":
            {"start": "2014-03-01", "end": "2014-03-02", "interval": 1, "interval_unit": "fortnights"}}}]})",
         "$.services[0].image.time.interval_unit: expected one of"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"multidimensional": "none.nc"}}]})",
         "$.services[0].image.multidimensional: expected an existing netCDF file"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "catalog": {}}}]})",
         R"($.services[0].image.catalog: expected a "file", a "folder")"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "catalog": {"cube_slices": true}}}]})",
         R"($.services[0].image.catalog.cube_slices: expected false for a service without "multidimensional")"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "catalog": {"file": "dem.tif", "folder": "."}}}]})",
         "$.services[0].image.catalog.file: expected an item catalog file alone"},
        {R"({"services": [{"name": "s", "kind": "image", "image": {"path": "dem.tif", "catalog": {"items": [{"path": "dem.tif", "dimensions": {"StdTime": [1]}}]}}}]})",
         "$.services[0].image.catalog.items[0].dimensions.StdTime: expected a string"},
        {R"({"listen": {"port": "80"}})", "$.listen.port: expected an integer from 0 to 65535"},
        {R"({"listen": {"port": 70000}})", "$.listen.port: expected an integer from 0 to 65535"},
        {R"({"services": []})", "$.services: expected at least one service"},
        {R"({"services": [{"name": "a/b", "kind": "map", "map": {"layers": []}}]})", "$.services[0].name: expected a service name"},
        {R"({"services": [{"name": "s", "kind": "map", "map": {"layers": [{"type": "raster", "name": "x"}]}}]})",
         "$.services[0].map.layers[0].path: expected a value (the key is missing)"},
        {R"({"services": [{"name": "s", "kind": "map", "map": {"layers": [{"type": "bogus", "name": "x"}]}}]})",
         R"($.services[0].map.layers[0].type: expected "raster", "group", "mosaic" or "other")"},
        {R"({"services": [{"name": "s", "kind": "geodata", "folder": "no/such/folder"}]})",
         "$.services[0].folder: expected an existing folder"},
        {R"({"services": [{"name": "s", "kind": "map", "properties": {"Title": [1]}, "map": {"layers": []}}]})",
         "$.services[0].properties.Title: expected a string, a number or a boolean"},
        {R"({"log": {"level": "loud"}})", "$.log.level: expected one of"},
        {R"({"public_base_url": "ftp://x"})", "$.public_base_url: expected an http:// or https:// URL"},
        {R"({"bogus": 1})", "$.bogus: expected one of the keys"},
        {R"({"services": [{"name": "s", "kind": "map", "map": {"layers": []}}, {"name": "s", "kind": "map", "map": {"layers": []}}]})",
         "$.services[1].name: expected a service name not used before"},
        // Settings of zero that would leave the server unable to answer or keep its results.
        {R"({"services": [{"name": "s", "kind": "map", "instances": 0, "map": {"layers": []}}]})",
         "$.services[0].instances: expected an integer from 1 to 256"},
        {R"({"output": {"retention_seconds": 0}})", "$.output.retention_seconds: expected an integer from 1 to"},
        {R"({"http": {"max_body_bytes": 0}})", "$.http.max_body_bytes: expected an integer from 1 to"},
        {R"({"services": [{"name": "s", "kind": "map", "properties": {"MaxStoredOutputMB": "0"}, "map": {"layers": []}}]})",
         "$.services[0].properties.MaxStoredOutputMB: expected an integer from 1 to 1048576"},
        {R"({"services": [{"name": "s", "kind": "map", "properties": {"MaxDescribeIdentifiers": 1e3}, "map": {"layers": []}}]})",
         "$.services[0].properties.MaxDescribeIdentifiers: expected an integer from 1 to 1000000"},
        {R"({"services": [{"name": "s", "kind": "map", "properties": {"MaxXmlAnswerMB": 4097}, "map": {"layers": []}}]})",
         "$.services[0].properties.MaxXmlAnswerMB: expected an integer from 1 to 4096"},
    };
    // The setup is made anew for every case, because merge_patch changes the configuration in
    // place and a fault left over from one case could be reported in the next.
    for (const auto& c : cases) {
        FakeSetup setup = MakeFakeSetup();
        setup.config.merge_patch(nlohmann::json::parse(c.change));
        const auto file = setup.Write();
        // Port 0 lets the system choose a free port, so a fault that slipped through would not
        // clash with another server. It does not hide the listen.port cases: the value in the file
        // is still checked although the command line gives a port.
        RunResult run = RunWcsd({"--config", file.string(), "--port", "0"});
        EXPECT_EQ(run.exitCode, 2) << c.change;
        // The file name and the message are looked up separately, so this loop does not fix what
        // stands between them; later tests check the joined form "file: path: expectation".
        EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.change << "\n" << run.err;
        // A refused configuration has to stop wcsd before it announces that it is listening.
        EXPECT_EQ(run.out.find("listening"), std::string::npos);
    }
}

TEST(ConfigTest, GroupsNestedTooDeepAreRefused) {
    // 20,000 groups in one another, written as text: the file is read without exhausting the stack.
    FakeSetup setup = MakeFakeSetup();
    // Write is called for its path and the files around it; the stream below then truncates the
    // configuration and puts the nested text in its place.
    const auto file = setup.Write();
    std::string layers;
    // The first loop opens an object and its "layers" array 20,000 times and the second closes
    // them in reverse order, so the text is well-formed JSON and can only be refused for its
    // depth.
    for (int i = 0; i < 20000; ++i) layers += R"({"type": "group", "name": "g", "layers": [)";
    for (int i = 0; i < 20000; ++i) layers += "]}";
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before wcsd reads it.
    std::ofstream(file) << R"({"services": [{"name": "s", "kind": "map", "map": {"layers": [)" << layers << "]}}]}";
    RunResult run = RunWcsd({"--config", file.string(), "--port", "0"});
    // A process that ran out of stack would be ended by a signal and not return 2. The error text
    // is cut to 2,000 characters to keep a failure readable at this depth.
    EXPECT_EQ(run.exitCode, 2) << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("expected a layer other than a group (groups nest at most 32 deep)"), std::string::npos)
        << run.err.substr(0, 2000);
}

TEST(ConfigTest, TextThatIsNotJsonIsRefusedWithoutAnAbort) {
    // Texts that the JSON reader refuses with errors other than a syntax error: a number beyond a
    // double, and one beyond 64 bits in a place an integer is read.
    const char* texts[] = {
        R"({"raster_handles": 1e400})",
        R"({"services": [{"name": "s", "kind": "map", "instances": -1e309, "map": {"layers": []}}]})",
    };
    // Both numbers exceed the largest double, about 1.8e308, and nlohmann::json reports that as
    // out_of_range, not as parse_error; a handler for parse_error alone would let the exception
    // escape and abort the process. The text goes straight to the file because a json value cannot
    // carry such a number: an infinity is serialised as null.
    for (const char* text : texts) {
        FakeSetup setup = MakeFakeSetup();
        const auto file = setup.Write();
        std::ofstream(file) << text;
        RunResult run = RunWcsd({"--config", file.string(), "--port", "0"});
        EXPECT_EQ(run.exitCode, 2) << text << "\n" << run.err;
        // The message is the one a syntax error gets, so a user sees one kind of report for any
        // text the reader refuses.
        EXPECT_NE(run.err.find(file.string() + ": not valid JSON"), std::string::npos) << text << "\n" << run.err;
    }
}

TEST(ConfigTest, TwoLayersPublishedUnderOneCoverageNameAreRefusedWithBothPaths) {
    // The path is the same for every raster made here, so a refusal can only come from the names
    // and not from the files.
    auto raster = [](const char* name) {
        return nlohmann::json{{"type", "raster"}, {"name", name}, {"path", "dem.tif"}};
    };
    struct Case {
        nlohmann::json layers;
        // The path of the layer that takes the name first, and below it the path of the layer
        // refused for repeating it. In the second case "a b" becomes "a_b" inside the group at
        // layers[0], so the mosaic at layers[1] is the one refused.
        const char* first;
        const char* second;
    } cases[] = {
        {{raster("dem"), raster("dem")}, "$.services[0].map.layers[0].name", "$.services[0].map.layers[1].name"},
        // One name after sanitising, and a raster of a group beside a mosaic.
        {{{{"type", "group"}, {"name", "g"}, {"layers", {raster("a b")}}},
          {{"type", "mosaic"}, {"name", "a_b"}, {"members", {raster("m")}}}},
         "$.services[0].map.layers[0].layers[0].name", "$.services[0].map.layers[1].name"},
    };
    for (const auto& c : cases) {
        FakeSetup setup = MakeFakeSetup();
        setup.config["services"][0]["map"]["layers"] = c.layers;
        const auto file = setup.Write();
        RunResult run = RunWcsd({"--config", file.string(), "--port", "0"});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // The fault is placed at the later layer, directly after the file name; the earlier path
        // only has to appear somewhere in the output, which the next check covers.
        EXPECT_NE(run.err.find(file.string() + ": " + c.second + ": expected a layer name not published before"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.first), std::string::npos) << run.err;
    }
    // Mosaic members and non-raster layers publish nothing of their own.
    FakeSetup setup = MakeFakeSetup();
    // Two names repeat here without a conflict: "dem" is both a raster and a member of the mosaic,
    // and "tiles" is both the mosaic and a layer of type "other". Counting members or other layers
    // as coverages would keep this server from starting.
    setup.config["services"][0]["map"]["layers"] = {
        raster("dem"), {{"type", "mosaic"}, {"name", "tiles"}, {"members", {raster("dem")}}},
        {{"type", "other"}, {"name", "tiles"}}};
    WcsdProcess server({"--config", setup.Write().string()});
    EXPECT_TRUE(server.Started()) << server.Stderr();
}

// An image service starts with its kind in the log; one whose template its source cannot feed
// stops wcsd with the reason.
TEST(ConfigTest, ImageServicesStartOrNameWhyTheyCannot) {
    FakeSetup setup = MakeFakeSetup();
    // The whole service is replaced, so nothing of the fake map service remains. The template
    // takes band 1 twice, which meets the minimum of two band numbers with a single-band source.
    // The view "same" and the template "Same" differ only in case and do not collide, as view
    // names are compared with other view names.
    setup.config["services"][0] = {{"name", "img"},
                                   {"kind", "image"},
                                   {"image",
                                    {{"path", "dem.tif"},
                                     {"templates", {{{"name", "Same"}, {"function", "band_ratio"}, {"bands", {1, 1}}}}},
                                     {"views", {{{"name", "same"}, {"template", "Same"}}}}}}};
    {
        // The block ends the life of this server object before the configuration is changed and
        // written again.
        WcsdProcess server({"--config", setup.Write().string()});
        ASSERT_TRUE(server.Started()) << server.Stderr();
        EXPECT_NE(server.Stderr().find("service img (image) at "), std::string::npos) << server.Stderr();
    }
    // Two band numbers satisfy the configuration check, so the fault shows only once the source is
    // opened and turns out to have no band 2. That is why the code expected below is 1 and not 2.
    setup.config["services"][0]["image"]["templates"][0]["bands"] = {1, 2};
    RunResult run = RunWcsd({"--config", setup.Write().string(), "--port", "0"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("image service img: processing template Same: source band 2 is not a band of the source"),
              std::string::npos)
        << run.err;
    // Two messages are required: the one above gives the reason, this one says which service could
    // not be made because of it.
    EXPECT_NE(run.err.find("service img: its service object cannot be made"), std::string::npos) << run.err;
}

// A cube with its slices as the item catalog starts; an item whose value names no date stops wcsd
// with the reason.
TEST(ConfigTest, MultidimensionalImageServicesStartOrNameWhyTheyCannot) {
    const std::filesystem::path coads = "/usr/share/ferret-vis/data/coads_climatology.cdf";
    // An assertion and not an expectation, since the rest of the test needs this data file and
    // would fail with a less telling message.
    ASSERT_TRUE(std::filesystem::exists(coads)) << "scripts/install-deps.sh installs ferret-datasets";
    FakeSetup setup = MakeFakeSetup();
    // With "multidimensional" set, "cube_slices" is accepted; the same key beside a plain "path"
    // is refused in the first test.
    setup.config["services"][0] = {{"name", "cube"},
                                   {"kind", "image"},
                                   {"image",
                                    {{"multidimensional", coads.string()},
                                     {"crs", "EPSG:4326"},
                                     {"catalog", {{"cube_slices", true}}}}}};
    {
        WcsdProcess server({"--config", setup.Write().string()});
        ASSERT_TRUE(server.Started()) << server.Stderr();
        EXPECT_NE(server.Stderr().find("service cube (image) at "), std::string::npos) << server.Stderr();
    }
    // Assigning "catalog" removes "cube_slices" and leaves the cube itself in place. Month 13 is a
    // string, so it passes the type check that refuses [1] for StdTime in the first test; it fails
    // later, when the value is read as a date, hence exit code 1.
    setup.config["services"][0]["image"]["catalog"] = {
        {"items", {{{"path", "dem.tif"}, {"dimensions", {{"StdTime", "2000-13-01"}}}}}}};
    RunResult run = RunWcsd({"--config", setup.Write().string(), "--port", "0"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("\"2000-13-01\" is no value of StdTime"), std::string::npos) << run.err;
}

TEST(ConfigTest, GeodataFilesOfOneStemAreRefused) {
    const auto folder = MakeTempDir("stems");
    MakeGeoTiff(folder / "a.tif", 4326);
    // The VRT has to be a valid raster that points at a.tif: only files a raster driver can read
    // count as coverages, and both of these would be named after the stem "a".
    std::ofstream(folder / "a.vrt") << "<VRTDataset rasterXSize=\"8\" rasterYSize=\"6\">"
                                       "<VRTRasterBand dataType=\"Byte\" band=\"1\"><SimpleSource>"
                                       "<SourceFilename relativeToVRT=\"1\">a.tif</SourceFilename>"
                                       "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
    // These two share the stem "b" but are no rasters, so the expected message names the a files
    // alone.
    std::ofstream(folder / "b.txt") << "a read-me";
    std::ofstream(folder / "b.md") << "another read-me of the same stem";
    FakeSetup setup = MakeFakeSetup();
    setup.config["services"][0] = {{"name", "files"}, {"kind", "geodata"}, {"folder", folder.string()}};
    const auto file = setup.Write();
    // One expectation serves both ways of naming a folder. Only the prefix differs: the
    // configuration file and JSON path for --config, the folder and "--data" for the command line.
    const char* expected = "expected a folder whose rasters have distinct coverage names (a.tif and a.vrt would both be "
                           "coverage \"a\")";
    RunResult run = RunWcsd({"--config", file.string(), "--port", "0"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(file.string() + ": $.services[0].folder: " + expected), std::string::npos) << run.err;
    RunResult data = RunWcsd({"--data", folder.string(), "--port", "0"});
    EXPECT_EQ(data.exitCode, 2) << data.err;
    EXPECT_NE(data.err.find(folder.string() + ": --data: " + expected), std::string::npos) << data.err;
    // Files no raster driver reads are no coverages, whatever their stems.
    fs::remove(folder / "a.vrt");
    // With a.vrt gone, a.tif is the only raster left, and the b files are still there, so a start
    // shows that they are ignored.
    WcsdProcess server({"--data", folder.string(), "--port", "0"});
    EXPECT_TRUE(server.Started()) << server.Stderr();
}

TEST(ConfigTest, FilesThatAreNotJsonOrMissingAreReported) {
    const auto folder = MakeTempDir("config");
    // The array and the object are left open, which makes this a plain syntax error. It shares
    // exit code 2 with the missing file below, and only the message tells the two apart.
    std::ofstream(folder / "broken.json") << "{\"services\": [";
    RunResult broken = RunWcsd({"--config", (folder / "broken.json").string()});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.err.find("broken.json: not valid JSON"), std::string::npos) << broken.err;
    RunResult missing = RunWcsd({"--config", (folder / "missing.json").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("missing.json: cannot be read"), std::string::npos) << missing.err;
    RunResult noFolder = RunWcsd({"--data", (folder / "nothing").string()});
    EXPECT_EQ(noFolder.exitCode, 2);
}

TEST(ConfigTest, UnknownPropertiesAreWarnedAboutAndUnreadableRastersLoggedWhileTheServiceStarts) {
    FakeSetup setup = MakeFakeSetup();
    // A reference into the configuration, so the edits below change the setup itself; they have to
    // come before Write.
    auto& service = setup.config["services"][0];
    // A misspelt property is reported by its JSON path and otherwise does not stop the start,
    // unlike an unknown key at the top level, which the first test expects to be refused.
    service["properties"]["MaxImageWidht"] = 10;
    // This differs from DoSwapAxis only in the case of its letters, so it is matched to that
    // property and the log says how it was read.
    service["properties"]["dosWapaxis"] = "true";
    // A missing raster in a map layer is tolerated, whereas a missing "path" of an image service
    // is refused with exit code 2. The raster inside a group, added next, shows that nested layers
    // are treated alike.
    service["map"]["layers"].push_back({{"type", "raster"}, {"name", "gone"}, {"path", "missing.tif"}});
    service["map"]["layers"].push_back({{"type", "group"}, {"name", "g"}, {"layers", {{{"type", "raster"}, {"name", "nested"}, {"path", "nested-missing.tif"}}}}});
    WcsdProcess server({"--config", setup.Write().string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    // A started process is not enough: the request shows that the service still answers with two
    // of its rasters missing.
    auto res = server.Client()->Get("/wcs/svc?fake=echo");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const std::string log = server.Stderr();
    EXPECT_NE(log.find("$.services[0].properties.MaxImageWidht"), std::string::npos) << log;
    EXPECT_NE(log.find("\"dosWapaxis\" is read as \"DoSwapAxis\""), std::string::npos) << log;
    // The configuration gives a relative path and the log is expected to show it joined to the
    // folder of the setup.
    EXPECT_NE(log.find((setup.folder / "missing.tif").string()), std::string::npos) << log;
    EXPECT_NE(log.find((setup.folder / "nested-missing.tif").string()), std::string::npos) << log;
}

TEST(ConfigTest, HelpAndVersion) {
    RunResult help = RunWcsd({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--config"), std::string::npos);
    EXPECT_NE(help.out.find("request"), std::string::npos);
    RunResult version = RunWcsd({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix "wcsd " and leaves the version itself open.
    EXPECT_EQ(version.out.rfind("wcsd ", 0), 0u) << version.out;
}

TEST(RequestCommandTest, AnswersOneRequestOnStandardOutput) {
    FakeSetup setup = MakeFakeSetup();
    const auto config = setup.Write();
    // The last argument is taken as a query string here and as a file whose content becomes the
    // request body further down; the reported method is "1" for the query and "0" for the body.
    RunResult query = RunWcsd({"--config", config.string(), "request", "svc", "fake=echo&a=1"});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    auto report = ParseReport(query.out);
    EXPECT_EQ(report["method"], "1");
    // The query has to arrive unchanged, with both parameters in their order.
    EXPECT_EQ(report["query"], "fake=echo&a=1");

    std::ofstream(setup.folder / "request.xml") << "<GetCapabilities service=\"WCS\"/>";
    RunResult xml = RunWcsd({"--config", config.string(), "request", "svc", (setup.folder / "request.xml").string()});
    EXPECT_EQ(xml.exitCode, 0) << xml.err;
    report = ParseReport(xml.out);
    EXPECT_EQ(report["method"], "0");
    EXPECT_EQ(report["body"], "<GetCapabilities service=\"WCS\"/>");

    // An error status turns into exit code 1, yet the answer is still written to standard output,
    // so a script can both detect the failure and read it.
    RunResult status = RunWcsd({"--config", config.string(), "request", "svc", "fake=status&code=404"});
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_NE(status.out.find("instance="), std::string::npos);
    // For a service that does not exist only a non-zero code is required, not a particular one.
    RunResult unknown = RunWcsd({"--config", config.string(), "request", "nosuch", "a=1"});
    EXPECT_NE(unknown.exitCode, 0);
}

}  // namespace
}  // namespace wcstest
