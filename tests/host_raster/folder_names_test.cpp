// The side-car files of rasters read from a folder listing: the metadata store hands GDAL the
// folder's names instead of letting it look for every side-car, and still finds the ones there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/raster/metadata_store.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

GDALDatasetUniquePtr OpenReadOnly(const std::filesystem::path& path) {
    return GDALDatasetUniquePtr(GDALDataset::Open(path.string().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
}

}  // namespace

TEST(FolderNames, SideCarFilesOfAPrefetchedFolderAreFound) {
    const std::filesystem::path dir = wcstest::MakeTempDir("sidecars");
    RasterSpec spec;
    spec.width = 16;
    spec.height = 16;
    for (int i = 0; i < 30; ++i) WriteGeoTiff(dir / ("filler" + std::to_string(i) + ".tif"), spec);
    WriteGeoTiff(dir / "stats.tif", spec);
    WriteGeoTiff(dir / "Pyramid.tif", spec);
    WriteGeoTiff(dir / "plain.tif", spec);
    {
        // Statistics set on a read-only dataset go to stats.tif.aux.xml.
        auto dataset = OpenReadOnly(dir / "stats.tif");
        ASSERT_TRUE(dataset);
        dataset->GetRasterBand(1)->SetStatistics(3, 250, 99, 7);
    }
    {
        // Overviews built on a read-only dataset go to Pyramid.tif.ovr.
        auto dataset = OpenReadOnly(dir / "Pyramid.tif");
        ASSERT_TRUE(dataset);
        int level = 2;
        ASSERT_EQ(dataset->BuildOverviews("NEAREST", 1, &level, 0, nullptr, nullptr, nullptr), CE_None);
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "stats.tif.aux.xml"));
    ASSERT_TRUE(std::filesystem::exists(dir / "Pyramid.tif.ovr"));

    RasterMetadataStore& store = RasterMetadataStore::Instance();
    store.Prefetch({(dir / "stats.tif").string(), (dir / "Pyramid.tif").string(), (dir / "plain.tif").string()});
    std::shared_ptr<const RasterMetadata> stats, pyramid, plain;
    ASSERT_EQ(store.GetListed((dir / "stats.tif").string(), stats), S_OK);
    ASSERT_EQ(store.GetListed((dir / "Pyramid.tif").string(), pyramid), S_OK);
    ASSERT_EQ(store.GetListed((dir / "plain.tif").string(), plain), S_OK);

    ASSERT_EQ(stats->Bands().size(), 1u);
    EXPECT_TRUE(stats->Bands()[0].hasStatistics);
    EXPECT_EQ(stats->Bands()[0].statistics, (std::array<double, 4>{3, 250, 99, 7}));
    EXPECT_EQ(stats->overviewCount, 0);
    EXPECT_EQ(pyramid->overviewCount, 1);
    EXPECT_FALSE(pyramid->Bands()[0].hasStatistics);
    EXPECT_EQ(plain->overviewCount, 0);
    EXPECT_FALSE(plain->Bands()[0].hasStatistics);
}
