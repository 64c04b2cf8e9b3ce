// The service-mode grid and the raw pixel block of an image service.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "sources/image_grid.h"
#include "sources/image_pixel_block.h"

namespace {

struct GridCase {
    const char* name;
    double width;  // extent width in cells of 2.0
    LONG columns;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class SnapColumns : public testing::TestWithParam<GridCase> {};

TEST_P(SnapColumns, OnlyARemainderAboveOneHundredthOfACellAddsAColumn) {
    const GridCase& c = GetParam();
    const auto grid = SnapServiceGrid(100.0, 0.0, 100.0 + c.width * 2.0, 20.0, 2.0, 2.0);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_DOUBLE_EQ(grid->xmax, 100.0 + c.columns * 2.0);
}

INSTANTIATE_TEST_SUITE_P(Widths, SnapColumns,
                         testing::Values(GridCase{"Whole", 10.0, 10}, GridCase{"TinyRemainder", 10.005, 10},
                                         GridCase{"Remainder", 10.02, 11}, GridCase{"Below", 0.5, 1}),
                         [](const testing::TestParamInfo<GridCase>& row) { return std::string(row.param.name); });

TEST(SnapServiceGrid, AnchorsTheUpperLeftCornerAndMovesTheOthersOut) {
    const auto grid = SnapServiceGrid(10.0, 3.5, 15.5, 20.0, 1.0, 2.0);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns, 6);
    EXPECT_EQ(grid->rows, 9);
    EXPECT_DOUBLE_EQ(grid->xmin, 10.0);
    EXPECT_DOUBLE_EQ(grid->ymax, 20.0);
    EXPECT_DOUBLE_EQ(grid->xmax, 16.0);
    EXPECT_DOUBLE_EQ(grid->ymin, 2.0);
}

TEST(SnapServiceGrid, RefusesCellsAndExtentsThatMakeNoGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double xmin, ymin, xmax, ymax, cellX, cellY;
    };
    const std::vector<Case> cases = {
        {0, 0, 10, 10, 0, 1},     {0, 0, 10, 10, 1, -1},   {0, 0, 10, 10, nan, 1},
        {0, 0, 10, 10, 1, inf},   {0, 0, nan, 10, 1, 1},   {0, 0, 1e12, 10, 1e-3, 1},
        {0, 0, 10, 10, 1e-300, 1}, {10, 0, 0, 10, 1, 1},   {0, 0, 0, 10, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(SnapServiceGrid(c.xmin, c.ymin, c.xmax, c.ymax, c.cellX, c.cellY))
            << c.xmin << " " << c.xmax << " cell " << c.cellX << " x " << c.cellY;
}

TEST(PixelBlockBytes, CountsEveryValueAndRefusesOverflow) {
    EXPECT_EQ(PixelBlockBytes(3, 2, 4, 3), 24u);
    EXPECT_EQ(PixelBlockBytes(3, 2, 1, 10), 48u);
    EXPECT_EQ(PixelBlockBytes(1, 1, 1, 22), 36u);
    EXPECT_FALSE(PixelBlockBytes(0, 2, 1, 3));
    EXPECT_FALSE(PixelBlockBytes(2, 2, 1, 23));
    EXPECT_FALSE(PixelBlockBytes(std::int64_t{1} << 31, std::int64_t{1} << 31, 1 << 20, 10));
}

TEST(ConvertFixedPointElevation, ScalesByTwoToTheMinusFourteenInPlace) {
    const std::vector<std::int32_t> fixed = {16384, -8192, 0, 1, 7};
    std::vector<std::byte> block(fixed.size() * 4);
    std::memcpy(block.data(), fixed.data(), block.size());
    // Only the first count values are the elevation band.
    ASSERT_TRUE(ConvertFixedPointElevation(block.data(), block.size(), 4));
    std::vector<float> values(fixed.size());
    std::memcpy(values.data(), block.data(), block.size());
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[1], -0.5f);
    EXPECT_FLOAT_EQ(values[2], 0.0f);
    EXPECT_FLOAT_EQ(values[3], 6.1035156e-05f);
    std::int32_t untouched = 0;
    std::memcpy(&untouched, block.data() + 16, 4);
    EXPECT_EQ(untouched, 7);
}

TEST(ConvertFixedPointElevation, LeavesAShortBlockAlone) {
    std::vector<std::byte> block(7, std::byte{0x11});
    EXPECT_FALSE(ConvertFixedPointElevation(block.data(), block.size(), 2));
    EXPECT_EQ(block, std::vector<std::byte>(7, std::byte{0x11}));
    EXPECT_FALSE(ConvertFixedPointElevation(nullptr, 0, 1));
}

}  // namespace
