// Records of rasters whose bands are described alike share one band list; any difference a
// client could see (no-data value, type, description, statistics) keeps the lists apart, also
// when a file is rewritten under a record that shares its list.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "host/raster/dataset_cache.h"
#include "host/raster/metadata_store.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

BandMetadata Band(double noData, GDALDataType type = GDT_Byte, std::string description = {}) {
    BandMetadata band;
    band.description = std::move(description);
    band.dataType = type;
    band.pixelType = 3;
    band.hasNoData = true;
    band.noData = noData;
    return band;
}

BandMetadata WithoutNoData() {
    BandMetadata band = Band(0);
    band.hasNoData = false;
    return band;
}

std::shared_ptr<const RasterMetadata> Record(const std::filesystem::path& path) {
    std::shared_ptr<const RasterMetadata> record;
    EXPECT_EQ(RasterMetadataStore::Instance().Get(path.string(), record), S_OK) << path;
    return record;
}

}  // namespace

TEST(BandLists, OnlyListsDescribedAlikeAreShared) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BandMetadata withStatistics = Band(0);
    withStatistics.hasStatistics = true;
    withStatistics.statistics = {1, 2, 1.5, 0.5};
    const struct {
        const char* name;
        BandList first, second;
        bool shared;
    } cases[] = {
        {"alike", {Band(0), Band(0)}, {Band(0), Band(0)}, true},
        {"NaN no-data values", {Band(nan)}, {Band(nan)}, true},
        {"other no-data value", {Band(0)}, {Band(255)}, false},
        {"no-data value on one only", {Band(0)}, {WithoutNoData()}, false},
        {"other type", {Band(0)}, {Band(0, GDT_UInt16)}, false},
        {"other description", {Band(0, GDT_Byte, "red")}, {Band(0, GDT_Byte, "green")}, false},
        {"other band count", {Band(0)}, {Band(0), Band(0)}, false},
        {"equal statistics", {withStatistics}, {withStatistics}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandListInterner interner;
        auto first = interner.Intern(c.first);
        auto second = interner.Intern(c.second);
        EXPECT_EQ(first == second, c.shared);
        EXPECT_EQ(*first, c.first);
        EXPECT_EQ(*second, c.second);
    }
}

TEST(BandLists, ARewrittenFileGetsItsOwnListAndTheOthersKeepTheirs) {
    const std::filesystem::path dir = wcstest::MakeTempDir("band_lists");
    RasterSpec spec;
    spec.bands = 2;
    spec.noData = 7;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) WriteGeoTiff(dir / name, spec);
    RasterMetadataStore& store = RasterMetadataStore::Instance();
    store.Prefetch({(dir / "a.tif").string(), (dir / "b.tif").string(), (dir / "c.tif").string()});
    auto a = Record(dir / "a.tif"), b = Record(dir / "b.tif"), c = Record(dir / "c.tif");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->bands, b->bands);
    EXPECT_EQ(a->bands, c->bands);

    // b is rewritten with another no-data value; its record is read again once the store
    // looks at the file again.
    spec.noData = 9;
    WriteGeoTiff(dir / "b.tif", spec);
    std::this_thread::sleep_for(DatasetCache::kRecheckInterval + std::chrono::milliseconds(100));
    auto rewritten = Record(dir / "b.tif");
    ASSERT_TRUE(rewritten);
    ASSERT_EQ(rewritten->BandCount(), 2);
    EXPECT_EQ(rewritten->Band(1)->noData, 9);
    EXPECT_NE(rewritten->bands, a->bands);
    for (const auto& record : {a, Record(dir / "c.tif")}) {
        ASSERT_EQ(record->BandCount(), 2);
        EXPECT_EQ(record->Band(2)->noData, 7);
    }
    // The record read before the rewrite still describes the file as it was.
    EXPECT_EQ(b->Band(1)->noData, 7);
}
