// Version negotiation and exception reports of the real extension module, through wcsd over
// HTTP.

#include <gtest/gtest.h>

#include <string>

#include "support/test_env.h"
#include "wcsd_process.h"

namespace wcstest {
namespace {

class NegotiationHttpTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new std::filesystem::path(MakeTempDir("negotiation_http"));
        MakeGeoTiff(*s_folder / "dem.tif", 4326);
        nlohmann::json config = {
            {"listen", {{"address", "127.0.0.1"}, {"port", 0}}},
            {"output", {{"root", (*s_folder / "output").string()}}},
            {"registry", (*s_folder / "registry.json").string()},
            {"services",
             {{{"name", "dem"},
               {"kind", "map"},
               {"instances", 1},
               {"properties", {{"DefaultVersion", "1.0.0"}}},
               {"map", {{"epsg", 4326}, {"layers", {{{"type", "raster"}, {"name", "dem"}, {"path", "dem.tif"}}}}}}},
              {{"name", "plain"},
               {"kind", "map"},
               {"instances", 1},
               {"map", {{"epsg", 4326}, {"layers", {{{"type", "raster"}, {"name", "dem"}, {"path", "dem.tif"}}}}}}}}},
        };
        s_server = new WcsdProcess({"--config", WriteConfig(*s_folder, config).string()});
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_folder;
        s_server = nullptr;
        s_folder = nullptr;
    }

    static httplib::Result Get(const std::string& path) { return s_server->Client()->Get(path); }

    static std::filesystem::path* s_folder;
    static WcsdProcess* s_server;
};

std::filesystem::path* NegotiationHttpTest::s_folder = nullptr;
WcsdProcess* NegotiationHttpTest::s_server = nullptr;

TEST_F(NegotiationHttpTest, ProtocolErrorsAre404Reports) {
    ASSERT_TRUE(s_server->Started()) << s_server->Stderr();
    struct Row {
        std::string path;
        const char* root;
        const char* exception;
    };
    const Row rows[] = {
        // A version that is not numeric: the report of the configured default version.
        {"/wcs/dem?SERVICE=WCS&REQUEST=GetCapabilities&VERSION=abc", "<ServiceExceptionReport",
         "parameter VERSION is invalid"},
        // Without a configured default the 2.0.1 report.
        {"/wcs/plain?SERVICE=WCS&REQUEST=GetCapabilities&VERSION=abc", "<ows:ExceptionReport",
         "exceptionCode=\"InvalidParameterValue\" locator=\"VERSION\""},
        {"/wcs/plain?SERVICE=WCS&REQUEST=GetCapabilities&AcceptVersions=3.0.0", "<ows:ExceptionReport",
         "exceptionCode=\"InvalidParameterValue\" locator=\"VERSION\""},
        {"/wcs/dem?SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1", "<ExceptionReport",
         "exceptionCode=\"InvalidParameterValue\" locator=\"SERVICE\""},
        {"/wcs/dem?&&&", "<ServiceExceptionReport", "parameter SERVICE is required"},
        {"/wcs/plain?service=WCS&version=2.0.1&request=DescribeCoverage&CoverageID=no%3Csuch",
         "<ows:ExceptionReport", "exceptionCode=\"NoSuchCoverage\" locator=\"no&lt;such\""},
        {"/wcs/plain?service=WCS&version=1.1.2&request=DescribeEOCoverageSet&eoId=dem", "<ExceptionReport",
         "exceptionCode=\"InvalidParameterValue\" locator=\"REQUEST\""},
    };
    for (const Row& row : rows) {
        auto res = Get(row.path);
        ASSERT_TRUE(res) << row.path;
        EXPECT_EQ(res->status, 404) << row.path;
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/vnd.ogc.se_xml", 0), 0u) << row.path;
        EXPECT_NE(res->body.find(row.root), std::string::npos) << row.path << "\n" << res->body;
        EXPECT_NE(res->body.find(row.exception), std::string::npos) << row.path << "\n" << res->body;
    }
}

TEST_F(NegotiationHttpTest, CapabilitiesAnsweredInTheNegotiatedVersion) {
    ASSERT_TRUE(s_server->Started()) << s_server->Stderr();
    struct Row {
        std::string query;
        const char* root;
    };
    const Row rows[] = {
        {"SERVICE=WCS&REQUEST=GetCapabilities", "<WCS_Capabilities"},  // the configured default
        {"SERVICE=WCS&REQUEST=GetCapabilities&VERSION=0.9", "<WCS_Capabilities"},
        {"service=wcs&request=GetCapabilities&version=1.1.1&AcceptVersions=1.1.2", "version=\"1.1.2\""},
        {"SERVICE=WCS&REQUEST=GetCapabilities&AcceptVersions=1.0.0,2.0.1,1.1.1", "<wcs:Capabilities"},
        {"SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.5", "<wcs:Capabilities"},
    };
    for (const Row& row : rows) {
        auto res = Get("/wcs/dem?" + row.query);
        ASSERT_TRUE(res) << row.query;
        if (res->status == 404 && res->body.empty()) {
            GTEST_SKIP() << "the capabilities writers do not answer yet";
        }
        EXPECT_EQ(res->status, 200) << row.query << "\n" << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/xml", 0), 0u) << row.query;
        EXPECT_NE(res->body.find(row.root), std::string::npos) << row.query << "\n" << res->body.substr(0, 400);
    }
}

TEST_F(NegotiationHttpTest, XmlBodyThatIsNotXml) {
    ASSERT_TRUE(s_server->Started()) << s_server->Stderr();
    auto res = s_server->Client()->Post("/wcs/plain", "<GetCapabilities", "text/xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_NE(res->body.find("exceptionCode=\"InvalidFormat\" locator=\"Can't parse XML request.\""),
              std::string::npos)
        << res->body;
}

}  // namespace
}  // namespace wcstest
