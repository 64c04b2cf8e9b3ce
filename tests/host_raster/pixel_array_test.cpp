// The pixel-array path: MEM dataset names, wrapping a pixel array, and pixel-block reads.

#include <gtest/gtest.h>

#include <cstring>

#include "host/core/core_objects.h"
#include "host/core/object_factory.h"
#include "host/export/class_ids.h"
#include "host/raster/class_ids.h"
#include "host/raster/mem_dataset_name.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

ComPtr<IRasterOpener> Opener() {
    ComPtr<IRasterOpener> opener;
    EXPECT_EQ(ZoCreateInstance(CLSID_RasterOpener, IidOf<IRasterOpener>(), opener.OutVoid()), S_OK);
    return opener;
}

ComPtr<ILongList> LongList(std::initializer_list<LONG> values) {
    ComPtr<ILongList> list;
    EXPECT_EQ(CreateLongList(IidOf<ILongList>(), list.OutVoid()), S_OK);
    for (LONG v : values) list->Add(v);
    return list;
}

SAFEARRAY* Bytes(size_t count) {
    return SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
}

HRESULT Wrap(const std::string& name, SAFEARRAY* pixels, ComPtr<IRasterDataset>& dataset) {
    BSTR text = Text(name.c_str());
    HRESULT hr = Opener()->OpenPixelArray(text, pixels, dataset.Out());
    SysFreeString(text);
    return hr;
}

std::string NameFor(SAFEARRAY* pixels, unsigned width, unsigned height, int bands, const char* type,
                    int size) {
    return FormatMemDatasetName(reinterpret_cast<std::uintptr_t>(pixels->pvData), width, height,
                                bands, type, size);
}

}  // namespace

TEST(PixelArray, NameText) {
    EXPECT_EQ(FormatMemDatasetName(123456789, 100, 50, 3, "Byte", 1),
              "MEM:::DATAPOINTER=123456789,PIXELS=100,LINES=50,BANDS=3,DATATYPE=Byte,PIXELOFFSET=3,"
              "LINEOFFSET=300,"
              "BANDOFFSET=1");
    EXPECT_EQ(FormatMemDatasetName(1, 10, 2, 2, "Float64", 8),
              "MEM:::DATAPOINTER=1,PIXELS=10,LINES=2,BANDS=2,DATATYPE=Float64,PIXELOFFSET=16,"
              "LINEOFFSET=160,"
              "BANDOFFSET=8");
}

TEST(PixelArray, WrapsAnInterleavedArrayAndExportsIt) {
    const unsigned width = 6, height = 4;
    const int bands = 2;
    SAFEARRAY* pixels = Bytes(width * height * bands * 2);
    auto* samples = static_cast<std::uint16_t*>(pixels->pvData);
    for (unsigned i = 0; i < width * height * bands; ++i)
        samples[i] = static_cast<std::uint16_t>(1000 + i);
    ComPtr<IRasterDataset> dataset;
    ASSERT_EQ(Wrap(NameFor(pixels, width, height, bands, "UInt16", 2), pixels, dataset), S_OK);
    ComPtr<ISpatialReference> wgs84 = Reference(4326);
    ASSERT_EQ(Query<IRasterGeoreference>(dataset)->PutGeoreference(
                  Envelope(10, 40, 16, 42, wgs84.Get()).Get()),
              S_OK);
    ComPtr<IRaster> raster;
    ASSERT_EQ(Query<IRasterDataset2>(dataset)->CreateFullRaster(raster.Out()), S_OK);
    dataset = nullptr;  // the raster keeps the array alive
    VARIANT noData;
    VariantInit(&noData);
    noData.vt = VT_R8;
    noData.dblVal = 1000;
    Query<IRasterProps>(raster)->put_NoDataValue(noData);

    auto readBack = OpenBytes(ExportToMemory(raster.Get(), "TIFF"), "tif");
    ASSERT_TRUE(readBack->dataset);
    std::vector<double> values = ReadAll(*readBack->dataset);
    ASSERT_EQ(values.size(), width * height * bands);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                EXPECT_EQ(values[b * width * height + y * width + x],
                          1000 + (y * width + x) * bands + b);
    double gt[6];
    readBack->dataset->GetGeoTransform(gt);
    EXPECT_EQ(gt[0], 10);
    EXPECT_EQ(gt[1], 1);
    EXPECT_EQ(gt[3], 42);
    EXPECT_EQ(gt[5], -0.5);
    int has = FALSE;
    EXPECT_EQ(readBack->dataset->GetRasterBand(2)->GetNoDataValue(&has), 1000);
    EXPECT_TRUE(has);
}

TEST(PixelArray, RefusesNamesThatDoNotFitTheArray) {
    const struct {
        const char* what;
        size_t bytes;
        unsigned width, height;
        int bands;
        const char* type;
        int size;
        std::ptrdiff_t shift;  // added to the array address in the name
    } cases[] = {
        {"one byte short", 3 * 10 * 10 - 1, 10, 10, 3, "Byte", 1, 0},
        {"wider type than the array holds", 100, 10, 10, 1, "Int16", 2, 0},
        {"another address", 1000, 10, 10, 1, "Byte", 1, 16},
        {"unknown type", 1000, 10, 10, 1, "Int99", 1, 0},
        {"no pixels", 1000, 0, 10, 1, "Byte", 1, 0},
    };
    for (const auto& c : cases) {
        SAFEARRAY* pixels = Bytes(c.bytes);
        const std::string name =
            FormatMemDatasetName(reinterpret_cast<std::uintptr_t>(pixels->pvData) + c.shift,
                                 c.width, c.height, c.bands, c.type, c.size);
        ComPtr<IRasterDataset> dataset;
        EXPECT_EQ(Wrap(name, pixels, dataset), E_INVALIDARG) << c.what;
        EXPECT_FALSE(dataset);
    }
    ComPtr<IRasterDataset> dataset;
    for (const char* name :
         {"MEM:::",
          "MEM:::DATAPOINTER=x,PIXELS=1,LINES=1,BANDS=1,DATATYPE=Byte,PIXELOFFSET=1,"
          "LINEOFFSET=1,BANDOFFSET=1",
          "/tmp/some.tif"})
        EXPECT_EQ(Wrap(name, Bytes(16), dataset), E_INVALIDARG) << name;
    EXPECT_EQ(Wrap(FormatMemDatasetName(0, 1, 1, 1, "Byte", 1), nullptr, dataset), E_INVALIDARG);
}

TEST(PixelBlock, ReadsBandInterleavedByPixelAndKeepsTheView) {
    const std::filesystem::path dir = wcstest::MakeTempDir("pixel_block");
    RasterSpec spec;
    spec.bands = 3;
    spec.type = GDT_Int16;
    WriteGeoTiff(dir / "three.tif", spec);
    ComPtr<IRaster> raster = FullRaster(dir / "three.tif");
    ComPtr<IPixelBlockReader> reader;
    ASSERT_EQ(
        ZoCreateInstance(CLSID_PixelBlockReader, IidOf<IPixelBlockReader>(), reader.OutVoid()),
        S_OK);
    ComPtr<ILongList> bands = LongList({2, 0});
    // Columns 4..9, rows 2..5 of the source at full resolution.
    ComPtr<IEnvelope> area =
        Envelope(500000 + 4 * 30, 4100000 - 6 * 30, 500000 + 10 * 30, 4100000 - 2 * 30, nullptr);
    SAFEARRAY* pixels = nullptr;
    ASSERT_EQ(reader->ReadPixels(raster.Get(), bands.Get(), area.Get(), nullptr, 6, 4,
                                 RSP_NearestNeighbor, &pixels),
              S_OK);
    ASSERT_EQ(SafeArrayCount(pixels), 6u * 4 * 2 * 2);
    const auto* samples = static_cast<const std::int16_t*>(pixels->pvData);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(samples[(y * 6 + x) * 2], PatternValue(2, x + 4, y + 2));
            EXPECT_EQ(samples[(y * 6 + x) * 2 + 1], PatternValue(0, x + 4, y + 2));
        }
    SafeArrayDestroy(pixels);
    LONG width = 0;
    Query<IRasterProps>(raster)->get_Width(&width);
    EXPECT_EQ(width, spec.width);

    ComPtr<ILongList> wrong = LongList({3});
    EXPECT_EQ(reader->ReadPixels(raster.Get(), wrong.Get(), nullptr, nullptr, 6, 4, 0, &pixels),
              E_INVALIDARG);
    EXPECT_EQ(reader->ReadPixels(raster.Get(), nullptr, nullptr, nullptr, 0, 4, 0, &pixels),
              E_INVALIDARG);
    EXPECT_EQ(pixels, nullptr);
}
