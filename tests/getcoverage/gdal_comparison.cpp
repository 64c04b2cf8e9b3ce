/*
 * Judges an answer's image by letting GDAL produce the expected one from the same source file. For
 * a cut the test supplies the options; for a warp the target grid is taken from the image itself.
 * Both then compare the pixels of all bands as doubles, and the reference system.
 */
#include "gdal_comparison.h"

#include <gtest/gtest.h>

#include <ogr_spatialref.h>

#include "coverage_fixture.h"

namespace gctest {

void ExpectSameAsCut(GDALDataset* image, const std::filesystem::path& source,
                     const std::vector<std::string>& options, double tolerance) {
    GDALDatasetUniquePtr expected = Translate(source, options);
    // A fatal check leaves just this function, so the calling test goes on after it.
    ASSERT_TRUE(expected);
    ASSERT_EQ(image->GetRasterXSize(), expected->GetRasterXSize());
    ASSERT_EQ(image->GetRasterYSize(), expected->GetRasterYSize());
    ASSERT_EQ(image->GetRasterCount(), expected->GetRasterCount());
    EXPECT_LE(MaxDifference(ReadAll(image), ReadAll(expected.get())), tolerance);
    double got[6], want[6];
    image->GetGeoTransform(got);
    expected->GetGeoTransform(want);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    EXPECT_TRUE(image->GetSpatialRef() && image->GetSpatialRef()->IsSame(expected->GetSpatialRef()));
}

void ExpectSameAsMercatorWarp(GDALDataset* image, const std::filesystem::path& source) {
    const int width = image->GetRasterXSize(), height = image->GetRasterYSize();
    double gt[6];
    image->GetGeoTransform(gt);
    // The vertical cell size is negative in a north-up image, so the sum moves down: from 50 with
    // 20 rows of -0.1 to 48.
    const double minX = gt[0], maxY = gt[3], maxX = gt[0] + width * gt[1], minY = gt[3] + height * gt[5];
    // With the same extent and size, both images sample the same cell centres. Nearest neighbour
    // copies source values without mixing them, so the comparison can demand a difference of 0.
    GDALDatasetUniquePtr expected = Warp(
        source, {"-t_srs", "EPSG:3857", "-te", std::to_string(minX), std::to_string(minY), std::to_string(maxX),
                 std::to_string(maxY), "-ts", std::to_string(width), std::to_string(height), "-r", "near"});
    ASSERT_TRUE(expected);
    EXPECT_LE(MaxDifference(ReadAll(image), ReadAll(expected.get())), 0);
    OGRSpatialReference mercator;
    mercator.importFromEPSG(3857);
    EXPECT_TRUE(image->GetSpatialRef() && image->GetSpatialRef()->IsSame(&mercator));
}

}  // namespace gctest
