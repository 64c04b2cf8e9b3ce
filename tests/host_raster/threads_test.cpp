// Rasters on several threads at once (one dataset handle each), thread-local GDAL settings,
// and the lossless-format table.

#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <thread>

#include "host/core/object_factory.h"
#include "host/raster/class_ids.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

TEST(RasterThreads, ConcurrentExportsOfOneFileAgree) {
    const std::filesystem::path dir = wcstest::MakeTempDir("threads");
    RasterSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.bands = 3;
    WriteGeoTiff(dir / "shared.tif", spec);
    const std::vector<unsigned char> expected =
        ExportToMemory(FullRaster(dir / "shared.tif").Get(), "PNG");
    ASSERT_FALSE(expected.empty());
    // One dataset object for all threads: each full raster reads through a handle of its own.
    ComPtr<IRasterDataset2> dataset = OpenDataset(dir / "shared.tif");
    std::vector<ComPtr<IRaster>> rasters(4);
    for (auto& raster : rasters) ASSERT_EQ(dataset->CreateFullRaster(raster.Out()), S_OK);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ComPtr<IRaster> raster = rasters[t];
            ComPtr<IRasterProps> props = Query<IRasterProps>(raster);
            for (int i = 0; i < 10; ++i) {
                props->put_Width(32 + t);  // a view of its own, then back to the native size
                ExportToMemory(raster.Get(), "TIFF");
                props->put_Width(64);
                if (ExportToMemory(raster.Get(), "PNG") != expected) ++mismatches[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(RasterThreads, ConfigurationOptionsStayOnTheirThread) {
    ComPtr<IRasterOpener> opener;
    ASSERT_EQ(ZoCreateInstance(CLSID_RasterOpener, IidOf<IRasterOpener>(), opener.OutVoid()), S_OK);
    BSTR name = Text("WCS_TEST_OPTION"), value = Text("YES");
    ASSERT_EQ(opener->SetConfigOption(name, value), S_OK);
    EXPECT_STREQ(CPLGetConfigOption("WCS_TEST_OPTION", ""), "YES");
    std::string seen = "unset";
    std::thread([&] { seen = CPLGetConfigOption("WCS_TEST_OPTION", ""); }).join();
    EXPECT_EQ(seen, "");
    opener->SetConfigOption(name, nullptr);
    EXPECT_STREQ(CPLGetConfigOption("WCS_TEST_OPTION", ""), "");
    SysFreeString(name);
    SysFreeString(value);
}

TEST(RasterFormatInfo, LosslessTable) {
    ComPtr<IRasterFormatInfo> info;
    ASSERT_EQ(ZoCreateInstance(CLSID_RasterFormatInfo, IidOf<IRasterFormatInfo>(), info.OutVoid()),
              S_OK);
    const struct {
        const char* extension;
        LONG type, bands;
        bool colormap;
        LONG result;
    } cases[] = {
        {"TIF", PT_DCOMPLEX, 7, true, 0},  {"tif", PT_U1, 1, false, 0},
        {"HDF", PT_DOUBLE, 2, false, 0},   {"HDF", PT_COMPLEX, 1, false, -1},
        {"HDF", PT_UCHAR, 1, true, -1},    {"NC", PT_FLOAT, 1, false, 0},
        {"NC", PT_DCOMPLEX, 1, false, -1}, {"PNG", PT_UCHAR, 4, false, 0},
        {"PNG", PT_USHORT, 1, true, 0},    {"PNG", PT_UCHAR, 5, false, -1},
        {"PNG", PT_SHORT, 1, false, -1},   {"JPG", PT_UCHAR, 3, false, 0},
        {"JPG", PT_UCHAR, 1, false, 0},    {"JPG", PT_UCHAR, 2, false, -1},
        {"JPG", PT_USHORT, 1, false, -1},  {"JPG", PT_UCHAR, 1, true, -1},
        {"JP2", PT_SHORT, 1, false, 0},    {"JP2", PT_USHORT, 3, false, 0},
        {"JP2", PT_FLOAT, 1, false, -1},   {"JP2", PT_CHAR, 1, false, -1},
        {"GIF", PT_UCHAR, 1, false, -1},   {"TIF", -1, 1, false, -1},
        {"TIF", PT_UCHAR, 0, false, -1},
    };
    for (const auto& c : cases) {
        BSTR extension = Text(c.extension);
        LONG result = 99;
        EXPECT_EQ(info->IsSupported(extension, c.type, c.bands,
                                    c.colormap ? VARIANT_TRUE : VARIANT_FALSE, &result),
                  S_OK);
        EXPECT_EQ(result, c.result) << c.extension << " type " << c.type << " bands " << c.bands;
        SysFreeString(extension);
    }
}
