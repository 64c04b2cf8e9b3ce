#pragma once
// A wcsd configuration over the stand-in extension module: one map service "svc" with one
// raster layer, and whatever the test adds.

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "wcsd_process.h"

namespace wcstest {

struct FakeSetup {
    std::filesystem::path folder;
    nlohmann::json config;
    std::filesystem::path OutputDir(const std::string& service = "svc") const { return folder / "output" / service; }
    std::filesystem::path Write() const { return WriteConfig(folder, config); }
};

FakeSetup MakeFakeSetup(int instances = 1);

// The "name=value" lines of a stand-in report.
std::map<std::string, std::string> ParseReport(const std::string& report);

}  // namespace wcstest
