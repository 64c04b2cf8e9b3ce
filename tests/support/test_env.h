#pragma once
#include <filesystem>
#include <string>

namespace wcstest {

// Creates a private temporary folder for this process and points WCSD_REGISTRY at a file in it.
void PrepareProcessEnvironment();

// The private temporary folder of this test process.
const std::filesystem::path& ProcessTempDir();

// A new empty folder below ProcessTempDir().
std::filesystem::path MakeTempDir(const std::string& prefix);

}  // namespace wcstest
