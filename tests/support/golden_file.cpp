#include "support/golden_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wcstest {

void ExpectGolden(const std::string& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path path =
        std::filesystem::path(WCS_TEST_SOURCE_DIR) / "golden" / folder / name;
    const char* update = std::getenv("WCS_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << "missing golden file " << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(golden.str(), text) << "golden file " << path;
}

}  // namespace wcstest
