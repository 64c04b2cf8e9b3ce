// Test main: every test process gets its own registry file and temporary folder through the
// environment, so tests that register the module never race under `ctest -j`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wcstest::PrepareProcessEnvironment();
    return RUN_ALL_TESTS();
}
