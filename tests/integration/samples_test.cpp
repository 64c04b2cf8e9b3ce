// wcsd without options serves the sample data prepared by scripts/samples.sh.
#include <gtest/gtest.h>

#include "wcsd_process.h"

namespace wcstest {
namespace {

TEST(SamplesTest, WcsdWithoutOptionsServesTheSamples) {
    const auto samples = std::filesystem::path(WCS_TEST_SOURCE_DIR) / ".." / "samples";
    if (!std::filesystem::exists(samples / "data" / "etopo5.tif")) GTEST_SKIP() << "run scripts/samples.sh first";
    WcsdProcess server({"--port", "0"});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    for (const char* image : {"landsat_image", "landsat_mosaic", "elevation_image", "landsat_time", "coads"})
        EXPECT_NE(server.Stderr().find(std::string("service ") + image + " (image) at "), std::string::npos) << image;
    auto client = server.Client();
    auto index = client->Get("/");
    ASSERT_TRUE(index);
    EXPECT_NE(index->body.find("wcs/samples?"), std::string::npos);
    EXPECT_NE(index->body.find("wcs/rasters?"), std::string::npos);
    for (const char* service : {"samples", "rasters"}) {
        auto res = client->Get(std::string("/wcs/") + service + "?SERVICE=WCS&REQUEST=GetCapabilities");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << service;
        if (res->status != 200) continue;
        for (const char* coverage : {"landsat", "etopo5"})
            EXPECT_NE(res->body.find(coverage), std::string::npos) << service << " " << coverage;
    }
    EXPECT_EQ(server.Terminate(), 0);
}

// The README's POST example: samples/request.xml is the 2.0.1 KVP GetCoverage of etopo5 as a
// document, and both answer the same bytes.
TEST(SamplesTest, TheXmlRequestFileAnswersAsItsKvpForm) {
    const auto samples = std::filesystem::path(WCS_TEST_SOURCE_DIR) / ".." / "samples";
    if (!std::filesystem::exists(samples / "data" / "etopo5.tif")) GTEST_SKIP() << "run scripts/samples.sh first";
    RunResult xml = RunWcsd({"request", "samples", (samples / "request.xml").string()});
    RunResult kvp = RunWcsd({"request", "samples",
                             "SERVICE=WCS&VERSION=2.0.1&REQUEST=GetCoverage&COVERAGEID=etopo5&FORMAT=image/tiff"
                             "&SUBSET=x(-10,30)&SUBSET=y(35,60)"});
    ASSERT_EQ(xml.exitCode, 0) << xml.err;
    ASSERT_EQ(kvp.exitCode, 0) << kvp.err;
    EXPECT_EQ(xml.out.rfind("--wcs", 0), 0u);
    EXPECT_EQ(xml.out, kvp.out);
}

}  // namespace
}  // namespace wcstest
