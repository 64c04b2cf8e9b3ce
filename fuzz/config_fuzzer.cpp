// Feeds arbitrary bytes to wcsd's configuration loader as the text of a configuration file. The
// file lies in a private folder beside a folder `data` holding one raster (`data/dem.tif`), so
// map layers and geodata folders named relative to it exist. A fault in the text must come back
// as a ConfigError; any other exception, like a crash, is a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <cpl_conv.h>
#include <cpl_error.h>

#include "host/core/log_sink.h"
#include "support/docs_service.h"
#include "support/test_env.h"
#include "wcsd/config_error.h"
#include "wcsd/config_file.h"
#include "wcsd/wcsd_log.h"

namespace {

const std::filesystem::path& ConfigFile() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path folder = wcstest::MakeTempDir("fuzz_config");
        std::filesystem::create_directories(folder / "data");
        wcstest::WriteRaster(folder / "data", {.name = "dem", .description = "Heights", .width = 16, .height = 8});
        return folder / "wcsd.json";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    // Warnings about unknown properties would fill the log on every run.
    SetLogLevel(kLogLevelError);
    ConfigFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(ConfigFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        LoadConfigFile(ConfigFile());
    } catch (const ConfigError&) {
    }
    return 0;
}
