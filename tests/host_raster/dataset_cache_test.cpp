// Rasters over the shared metadata store and the bounded cache of open datasets: descriptors
// stay bounded whatever the number of rasters, and a file that changes, is replaced or goes away
// gives its new pixels only while it is still the raster that was described.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "host/raster/dataset_cache.h"
#include "host/raster/metadata_store.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Descriptors of this process that point at path (deleted or not).
std::size_t DescriptorsOn(const std::filesystem::path& path) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(path.string(), 0) == 0) ++count;
    }
    return count;
}

std::vector<double> Pixels(IRaster* raster, HRESULT* result = nullptr) {
    const std::vector<unsigned char> bytes = ExportToMemory(raster, "TIFF", result);
    if (bytes.empty()) return {};
    auto decoded = OpenBytes(bytes, "tif");
    return decoded && decoded->dataset ? ReadAll(*decoded->dataset) : std::vector<double>{};
}

class CapacityGuard {
  public:
    explicit CapacityGuard(std::size_t capacity)
        : m_previous(DatasetCache::Instance().Capacity()) {
        DatasetCache::Instance().SetCapacity(capacity);
    }
    ~CapacityGuard() { DatasetCache::Instance().SetCapacity(m_previous); }

  private:
    std::size_t m_previous;
};

}  // namespace

TEST(DatasetCache, DescriptorsStayBoundedWhateverTheNumberOfRasters) {
    const std::filesystem::path dir = wcstest::MakeTempDir("bounded");
    RasterSpec spec;
    spec.width = 8;
    spec.height = 4;
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) WriteGeoTiff(dir / ("r" + std::to_string(i) + ".tif"), spec);
    CapacityGuard capacity(4);
    DatasetCache::Instance().CloseIdle();
    const std::size_t before = OpenDescriptors();
    // Dataset objects and rasters answer from the metadata: no file is opened for them.
    std::vector<ComPtr<IRaster>> rasters;
    for (int i = 0; i < kFiles; ++i) {
        rasters.push_back(FullRaster(dir / ("r" + std::to_string(i) + ".tif")));
        LONG width = 0;
        Query<IRasterProps>(rasters.back())->get_Width(&width);
        EXPECT_EQ(width, 8);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(DatasetCache::Instance().OpenCount(), 0u);
    // Pixels come through leases; at most the cache's capacity stays open afterwards.
    for (auto& raster : rasters) EXPECT_EQ(Pixels(raster.Get()).size(), 32u);
    EXPECT_LE(DatasetCache::Instance().OpenCount(), 4u);
    EXPECT_LE(OpenDescriptors(), before + 4);
}

TEST(DatasetCache, ChangedFilesGiveNewPixelsOnlyWhileTheyAreTheDescribedRaster) {
    struct Case {
        const char* name;
        bool replaceByRename;  // a new file moved over the old one, else rewritten in place
        int width;             // of the new file
        bool remove;
        bool served;
    };
    const Case cases[] = {
        {"rewritten, same grid", false, 8, false, true},
        {"renamed over, same grid", true, 8, false, true},
        {"rewritten, other size", false, 9, false, false},
        {"renamed over, other size", true, 9, false, false},
        {"removed", false, 8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = wcstest::MakeTempDir("changed");
        const std::filesystem::path file = dir / "r.tif";
        RasterSpec spec;
        spec.width = 8;
        spec.height = 4;
        WriteGeoTiff(file, spec);
        ComPtr<IRaster> raster = FullRaster(file);
        const std::vector<double> before = Pixels(raster.Get());
        ASSERT_EQ(before.size(), 32u);
        // The replacement is the same grid with other values, or another grid.
        RasterSpec other = spec;
        other.width = c.width;
        const std::filesystem::path written = c.replaceByRename ? dir / "new.tif" : file;
        if (c.remove) {
            std::filesystem::remove(file);
        } else {
            WriteGeoTiff(written, other);
            // Every cell 7, which the pattern of the first file never is throughout.
            GDALDatasetUniquePtr update(
                GDALDataset::Open(written.string().c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
            ASSERT_TRUE(update);
            std::vector<unsigned char> values(static_cast<size_t>(c.width) * 4, 7);
            ASSERT_EQ(update->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, c.width, 4,
                                                         values.data(), c.width, 4, GDT_Byte, 0,
                                                         0, nullptr),
                      CE_None);
            update.reset();
            if (c.replaceByRename) std::filesystem::rename(written, file);
        }
        // What the janitor does every few seconds.
        DatasetCache::Instance().Sweep();
        EXPECT_EQ(DescriptorsOn(file), 0u);
        HRESULT result = S_OK;
        const std::vector<double> after = Pixels(raster.Get(), &result);
        if (c.served) {
            EXPECT_EQ(after, std::vector<double>(32, 7.0));
        } else {
            EXPECT_TRUE(FAILED(result));
            EXPECT_TRUE(after.empty());
        }
        DatasetCache::Instance().CloseIdle();
    }
}

TEST(MetadataStore, PrefetchReadsEachFileOnceAndListsUnreadableOnesQuietly) {
    const std::filesystem::path dir = wcstest::MakeTempDir("prefetch");
    RasterSpec spec;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back((dir / ("p" + std::to_string(i) + ".tif")).string());
        WriteGeoTiff(names.back(), spec);
    }
    names.push_back((dir / "readme.txt").string());
    if (FILE* text = std::fopen(names.back().c_str(), "w")) {
        std::fputs("not a raster\n", text);
        std::fclose(text);
    }
    RasterMetadataStore& store = RasterMetadataStore::Instance();
    store.Prefetch(names, 4);
    std::shared_ptr<const RasterMetadata> first, again;
    ASSERT_EQ(store.Get(names[0], first), S_OK);
    ASSERT_EQ(store.Get(names[0], again), S_OK);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(first->width, spec.width);
    EXPECT_EQ(first->BandCount(), 1);
    // Equal reference systems are one shared object.
    MetadataInterner interner;
    std::vector<std::shared_ptr<const RasterMetadata>> serial;
    for (int i = 0; i < 2; ++i) {
        GDALDatasetUniquePtr dataset(GDALDataset::Open(names[i].c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(dataset);
        serial.push_back(ReadRasterMetadata(*dataset, IdentityOf(names[i]), &interner));
    }
    ASSERT_TRUE(serial[0]->reference);
    EXPECT_EQ(serial[0]->reference.get(), serial[1]->reference.get());
    EXPECT_TRUE(serial[0]->SameRaster(*first));
    std::shared_ptr<const RasterMetadata> text;
    EXPECT_EQ(store.GetListed(names.back(), text), S_FALSE);
    EXPECT_TRUE(FAILED(store.Get(names.back(), text)));
}
