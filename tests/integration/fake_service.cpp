#include "fake_service.h"

#include <sstream>

#include "support/test_env.h"

namespace wcstest {

FakeSetup MakeFakeSetup(int instances) {
    FakeSetup setup;
    setup.folder = MakeTempDir("wcsd");
    MakeGeoTiff(setup.folder / "dem.tif", 4326);
    setup.config = {
        {"listen", {{"address", "127.0.0.1"}, {"port", 0}}},
        {"output", {{"root", (setup.folder / "output").string()}}},
        {"registry", FakeExtensionRegistry(setup.folder).string()},
        {"services",
         {{{"name", "svc"},
           {"kind", "map"},
           {"instances", instances},
           {"properties", {{"Title", "Fake"}, {"DoSwapAxis", false}, {"MaxImageWidth", 800}}},
           {"map", {{"layers", {{{"type", "raster"}, {"name", "dem"}, {"path", "dem.tif"}}}}}}}}},
    };
    return setup;
}

std::map<std::string, std::string> ParseReport(const std::string& report) {
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        // Splits at the first '=' only, so "query=fake=echo" gives "query" the value "fake=echo".
        // Lines without '=' are skipped, and a repeated name keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}  // namespace wcstest
