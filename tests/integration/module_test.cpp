// wcsd over the real extension module: it registers the module on first start and answers WCS
// requests through it.
#include <gtest/gtest.h>

#include "host/core/registry.h"
#include "support/test_env.h"
#include "wcsd_process.h"

namespace wcstest {
namespace {

TEST(ModuleTest, RegistersTheBuiltModuleAndAnswersThroughIt) {
    const auto folder = MakeTempDir("module");
    MakeGeoTiff(folder / "dem.tif", 4326);
    const auto registry = folder / "registry.json";
    nlohmann::json config = {
        {"listen", {{"address", "127.0.0.1"}, {"port", 0}}},
        {"output", {{"root", (folder / "output").string()}}},
        {"registry", registry.string()},
        {"services",
         {{{"name", "dem"},
           {"kind", "map"},
           {"instances", 2},
           {"properties", {{"DoSwapAxis", false}, {"SupportEOProfile", false}}},
           {"map", {{"epsg", 4326}, {"layers", {{{"type", "raster"}, {"name", "dem"}, {"path", "dem.tif"}}}}}}}}},
    };
    WcsdProcess server({"--config", WriteConfig(folder, config).string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();

    SetRegistryPath(registry);
    std::string clsid;
    EXPECT_EQ(RegistryGetValue(std::string(kClassesRoot) + "\\tolvCarto.WCSServer\\CLSID", "", &clsid), S_OK);
    SetRegistryPath({});
    EXPECT_FALSE(clsid.empty());

    auto res = server.Client()->Get("/wcs/dem?SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0");
    ASSERT_TRUE(res);
    // Whatever the extension answers, it is its own answer, not one of the host's plain texts.
    EXPECT_NE(res->status, 500) << res->body;
    EXPECT_NE(res->status, 503);
    EXPECT_EQ(res->get_header_value("Content-Type").find("text/plain"), std::string::npos);
    EXPECT_EQ(server.Terminate(), 0);
}

}  // namespace
}  // namespace wcstest
