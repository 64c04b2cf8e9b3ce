/*
 * Gives the process one temporary folder, created by PrepareProcessEnvironment or on first use,
 * and removes it at exit.
 */
#include "support/test_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace wcstest {
namespace {
std::filesystem::path g_tempDir;
std::atomic<int> g_counter{0};
}  // namespace

void PrepareProcessEnvironment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wcstest-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    g_tempDir = pattern;
    std::string registry = (g_tempDir / "registry.json").string();
    setenv("WCSD_REGISTRY", registry.c_str(), 1);
    std::atexit([] {
        // With an error code, a failed removal does not throw during exit.
        std::error_code ignored;
        std::filesystem::remove_all(g_tempDir, ignored);
    });
}

const std::filesystem::path& ProcessTempDir() {
    if (g_tempDir.empty()) PrepareProcessEnvironment();
    return g_tempDir;
}

std::filesystem::path MakeTempDir(const std::string& prefix) {
    // The counter is shared by all prefixes, so no number repeats.
    auto dir = ProcessTempDir() / (prefix + "-" + std::to_string(g_counter++));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace wcstest
