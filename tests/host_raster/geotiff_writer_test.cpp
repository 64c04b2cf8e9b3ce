// The GeoTIFF written through Create and the pixel copy is, byte for byte, the file the driver's
// CreateCopy writes; the PNG of a view read into memory first is the PNG of the view.
#include <gtest/gtest.h>

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/export/geotiff_writer.h"
#include "host/export/raster_copy.h"
#include "host/raster/gdal_support.h"
#include "host/raster/raster_view.h"
#include "host/raster/thread_config_option.h"

namespace {

struct Kind {
    const char* name;
    int width, height, bands;
    GDALDataType type;
    double transform[6];
    const char* reference;  // EPSG code, WKT, or empty for none
    bool noData;
    bool palette;
    bool describe;  // band descriptions, dataset and band metadata
};

const char* const kCustomLcc =
    "PROJCS[\"unnamed\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
    "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Lambert_Conformal_Conic_2SP\"],PARAMETER[\"standard_parallel_1\",44],"
    "PARAMETER[\"standard_parallel_2\",49],PARAMETER[\"latitude_of_origin\",46.5],"
    "PARAMETER[\"central_meridian\",3],PARAMETER[\"false_easting\",700000],"
    "PARAMETER[\"false_northing\",6600000],UNIT[\"metre\",1]]";

const Kind kKinds[] = {
    {"byte_utm", 70, 45, 1, GDT_Byte, {500000, 30, 0, 4100000, 0, -30}, "EPSG:32631", false, false, false},
    {"paletted", 40, 33, 1, GDT_Byte, {500000, 30, 0, 4100000, 0, -30}, "EPSG:32611", false, true, false},
    {"three_bands", 50, 20, 3, GDT_UInt16, {500000, 10, 0, 4100000, 0, -10}, "EPSG:32631", false, false, true},
    {"rotated", 30, 30, 1, GDT_Int16, {500000, 10, 2, 4100000, 3, -10}, "EPSG:32631", false, false, false},
    {"no_epsg_code", 40, 25, 2, GDT_Byte, {700000, 100, 0, 6600000, 0, -100}, kCustomLcc, false, false, true},
    {"float_no_data", 64, 48, 1, GDT_Float32, {5.8, 0.01, 0, 50.2, 0, -0.01}, "EPSG:4326", true, false, true},
    {"no_reference", 33, 17, 1, GDT_Int32, {0, 1, 0, 0, 0, 1}, "", true, false, false},
};

GDALDatasetUniquePtr MakeKind(const Kind& kind) {
    GDALDatasetUniquePtr dataset(GetGDALDriverManager()->GetDriverByName("MEM")->Create(
        "", kind.width, kind.height, kind.bands, kind.type, nullptr));
    double transform[6];
    std::copy(std::begin(kind.transform), std::end(kind.transform), transform);
    dataset->SetGeoTransform(transform);
    if (kind.reference[0] != '\0') {
        OGRSpatialReference reference;
        reference.SetFromUserInput(kind.reference);
        reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        dataset->SetSpatialRef(&reference);
    }
    if (kind.describe) dataset->SetMetadataItem("SOURCE", "a test");
    std::vector<double> row(static_cast<std::size_t>(kind.width));
    for (int b = 1; b <= kind.bands; ++b) {
        GDALRasterBand* band = dataset->GetRasterBand(b);
        for (int y = 0; y < kind.height; ++y) {
            for (int x = 0; x < kind.width; ++x)
                row[static_cast<std::size_t>(x)] = (x * 7 + y * 13 + b * 31) % 200 + (x % 3) * 0.25;
            EXPECT_EQ(band->RasterIO(GF_Write, 0, y, kind.width, 1, row.data(), kind.width, 1,
                                     GDT_Float64, 0, 0, nullptr),
                      CE_None);
        }
        if (kind.noData) band->SetNoDataValue(kind.type == GDT_Float32 ? -9999.5 : -1);
        if (kind.describe) {
            band->SetDescription(("band " + std::to_string(b)).c_str());
            band->SetMetadataItem("WAVELENGTH", std::to_string(400 + b * 100).c_str());
        }
        if (kind.palette) {
            GDALColorTable table;
            for (int i = 0; i < 200; ++i) {
                const GDALColorEntry entry = {static_cast<short>(i), static_cast<short>(255 - i),
                                              static_cast<short>(i / 2), 255};
                table.SetColorEntry(i, &entry);
            }
            band->SetColorTable(&table);
        }
    }
    return dataset;
}

std::string TakeBytes(const std::string& path) {
    vsi_l_offset length = 0;
    GByte* data = VSIGetMemFileBuffer(path.c_str(), &length, TRUE);
    std::string bytes(reinterpret_cast<char*>(data), static_cast<std::size_t>(length));
    VSIFree(data);
    return bytes;
}

GDALDriver& Driver(const char* name) { return *GetGDALDriverManager()->GetDriverByName(name); }

std::string CopiedBytes(const char* driver, GDALDataset& source, const CPLStringList& options) {
    const std::string path = std::string("/vsimem/geotiff_writer_test_copy.") + driver;
    GDALDatasetUniquePtr(Driver(driver).CreateCopy(path.c_str(), &source, TRUE,
                                                   const_cast<char**>(options.List()), nullptr,
                                                   nullptr));
    return TakeBytes(path);
}

std::string CreatedBytes(GDALDataset& source, const CPLStringList& options) {
    const std::string path = "/vsimem/geotiff_writer_test_created.tif";
    EXPECT_TRUE(WriteGeoTiff(Driver("GTiff"), path, source, options, true));
    return TakeBytes(path);
}

// Every source the exporter may hand over: the raster itself (a GeoTIFF or a memory dataset) and
// views of it (bands reordered, a window at another size).
struct Source {
    std::string name;
    GDALDatasetUniquePtr dataset;
    bool resampled = false;
};

std::vector<Source> ViewsOf(const std::string& name, GDALDataset& dataset) {
    GdalErrorCapture quiet;  // a paletted band is resampled by its nearest cell, with a warning
    std::vector<int> reversed;
    for (int b = dataset.GetRasterCount(); b >= 1; --b) reversed.push_back(b);
    const double x = dataset.GetRasterXSize(), y = dataset.GetRasterYSize();
    const double window[4] = {2.5, 1.25, x / 2, y / 3};
    std::vector<Source> views;
    views.push_back({name + " bands", TranslateToVrt(dataset, reversed, nullptr, dataset.GetRasterXSize(),
                                                     dataset.GetRasterYSize(), nullptr)});
    const int cellsX = dataset.GetRasterXSize() / 2, cellsY = dataset.GetRasterYSize() / 3;
    const double cells[4] = {3, 2, static_cast<double>(cellsX), static_cast<double>(cellsY)};
    views.push_back({name + " cells", TranslateToVrt(dataset, {1}, cells, cellsX, cellsY, "bilinear")});
    views.push_back({name + " window", TranslateToVrt(dataset, {1}, window, 23, 19, "bilinear"), true});
    // Resampled to more rows than one swath of the copy holds.
    const double most[4] = {0.5, 0.5, x - 1, y - 1};
    views.push_back({name + " enlarged", TranslateToVrt(dataset, {1}, most, dataset.GetRasterXSize() * 3 / 2,
                                                        dataset.GetRasterYSize() * 3 / 2, "bilinear"),
                     true});
    return views;
}

// resampled: a view whose cells GDAL computes from several source cells (no PNG through memory).
void ExpectSameFiles(GDALDataset& source, const std::string& name, bool resampled = false) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(CreateWritesTheSameGeoTiff(source));
    ThreadConfigOption noSideFiles("GDAL_PAM_ENABLED", "NO");
    CPLStringList tiled;
    tiled.SetNameValue("TILED", "YES");
    tiled.SetNameValue("BLOCKXSIZE", "16");
    tiled.SetNameValue("BLOCKYSIZE", "16");
    // Strips go straight to the driver's block writer when the bands share each strip; a
    // compressed file and a band-interleaved one (whose strips go through the cache) as well.
    CPLStringList compressed;
    compressed.SetNameValue("COMPRESS", "DEFLATE");
    compressed.SetNameValue("PREDICTOR", "2");
    compressed.SetNameValue("BLOCKYSIZE", "3");
    CPLStringList bandInterleaved;
    bandInterleaved.SetNameValue("INTERLEAVE", "BAND");
    const struct {
        const char* name;
        const CPLStringList& options;
    } layouts[] = {{"striped", CPLStringList()}, {"tiled", tiled}, {"compressed strips", compressed},
                   {"band-interleaved strips", bandInterleaved}};
    for (const auto& layout : layouts) {
        // GDAL's copy reads a view into a compressed file strip by strip, and resampled cells
        // depend on the window they are read in: such a copy is no measure.
        if (resampled && &layout.options == &compressed) continue;
        const std::string expected = CopiedBytes("GTiff", source, layout.options);
        ASSERT_FALSE(expected.empty());
        const std::string got = CreatedBytes(source, layout.options);
        EXPECT_TRUE(got == expected) << layout.name << ": the files differ";
    }
    if (resampled) return;
    GDALDatasetUniquePtr inMemory = ReadIntoMemory(source, 64u << 20);
    ASSERT_TRUE(inMemory);
    if (source.GetRasterBand(1)->GetRasterDataType() == GDT_Byte ||
        source.GetRasterBand(1)->GetRasterDataType() == GDT_UInt16) {
        CPLStringList png;
        png.SetNameValue("WORLDFILE", "NO");
        EXPECT_TRUE(CopiedBytes("PNG", *inMemory, png) == CopiedBytes("PNG", source, png))
            << "PNG: the files differ";
    }
}

TEST(GeoTiffWriter, WritesTheCopysBytesForEveryRasterKindAndView) {
    EnsureGdalRegistered();
    ThreadConfigOption noSideFiles("GDAL_PAM_ENABLED", "NO");
    for (const Kind& kind : kKinds) {
        GDALDatasetUniquePtr memory = MakeKind(kind);
        ExpectSameFiles(*memory, std::string(kind.name) + " in memory");
        for (Source& view : ViewsOf(kind.name, *memory)) {
            ASSERT_TRUE(view.dataset) << view.name;
            ExpectSameFiles(*view.dataset, view.name, view.resampled);
        }
        // The same raster as a GeoTIFF source, as a request at native geometry exports it.
        const std::string file = std::string("/vsimem/geotiff_writer_test_") + kind.name + ".tif";
        GDALDatasetUniquePtr(Driver("GTiff").CreateCopy(file.c_str(), memory.get(), TRUE, nullptr,
                                                        nullptr, nullptr));
        {
            GDALDatasetUniquePtr tiff(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER));
            ASSERT_TRUE(tiff) << file;
            ExpectSameFiles(*tiff, std::string(kind.name) + " as GeoTIFF");
        }
        VSIUnlink(file.c_str());
    }
}

TEST(GeoTiffWriter, WritesTheCopysBytesForEverySampleRaster) {
    EnsureGdalRegistered();
    const std::filesystem::path folder =
        std::filesystem::path(WCS_TEST_SOURCE_DIR) / ".." / "samples" / "data";
    int rasters = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".tif") continue;
        GDALDatasetUniquePtr source(GDALDataset::Open(entry.path().c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(source) << entry.path();
        if (!CreateWritesTheSameGeoTiff(*source)) continue;  // left to the copy
        ++rasters;
        const std::string name = entry.path().filename().string();
        ExpectSameFiles(*source, name);
        for (Source& view : ViewsOf(name, *source)) {
            ASSERT_TRUE(view.dataset) << view.name;
            ExpectSameFiles(*view.dataset, view.name, view.resampled);
        }
    }
    if (rasters == 0) GTEST_SKIP() << "no sample data in " << folder;
}

TEST(GeoTiffWriter, KeepsNoWrittenBlocksInTheCache) {
    // 27 MB of pixels: CreateCopy's open result holds all of them in GDAL's block cache.
    EnsureGdalRegistered();
    ThreadConfigOption noSideFiles("GDAL_PAM_ENABLED", "NO");
    GDALDatasetUniquePtr source(Driver("MEM").Create("", 3000, 3000, 3, GDT_Byte, nullptr));
    const GIntBig before = GDALGetCacheUsed64();
    const std::string path = "/vsimem/geotiff_writer_test_cache.tif";
    GDALDatasetUniquePtr written = WriteGeoTiff(Driver("GTiff"), path, *source, CPLStringList(), true);
    ASSERT_TRUE(written);
    EXPECT_LT(GDALGetCacheUsed64() - before, GIntBig{1} << 20);
    written.reset();
    VSIUnlink(path.c_str());
}

TEST(GeoTiffWriter, LeavesMasksAlphaBandsAndBitDepthsToTheCopy) {
    EnsureGdalRegistered();
    GDALDriver& mem = Driver("MEM");
    GDALDatasetUniquePtr masked(mem.Create("", 8, 8, 1, GDT_Byte, nullptr));
    ASSERT_EQ(masked->CreateMaskBand(GMF_PER_DATASET), CE_None);
    EXPECT_FALSE(CreateWritesTheSameGeoTiff(*masked));
    GDALDatasetUniquePtr alpha(mem.Create("", 8, 8, 2, GDT_Byte, nullptr));
    alpha->GetRasterBand(2)->SetColorInterpretation(GCI_AlphaBand);
    EXPECT_FALSE(CreateWritesTheSameGeoTiff(*alpha));
    GDALDatasetUniquePtr bits(mem.Create("", 8, 8, 1, GDT_Byte, nullptr));
    bits->GetRasterBand(1)->SetMetadataItem("NBITS", "4", "IMAGE_STRUCTURE");
    EXPECT_FALSE(CreateWritesTheSameGeoTiff(*bits));
    GDALDatasetUniquePtr plain(mem.Create("", 8, 8, 1, GDT_Byte, nullptr));
    EXPECT_TRUE(CreateWritesTheSameGeoTiff(*plain));
}

}  // namespace
