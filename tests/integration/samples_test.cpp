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

}  // namespace
}  // namespace wcstest
