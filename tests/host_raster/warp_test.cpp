// Reprojection and resampling of raster views agree with GDAL's own warper and translator.

#include <cpl_string.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

GDALDatasetUniquePtr GdalWarp(const std::filesystem::path& source,
                              const std::vector<std::string>& arguments) {
    CPLStringList list;
    list.AddString("-of");
    list.AddString("MEM");
    for (const std::string& a : arguments) list.AddString(a.c_str());
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(list.List()), nullptr);
    GDALDatasetUniquePtr input(GDALDataset::Open(source.string().c_str(), GDAL_OF_RASTER));
    GDALDatasetH handle = GDALDataset::ToHandle(input.get());
    GDALDatasetUniquePtr result(
        GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &handle, options, nullptr)));
    GDALWarpAppOptionsFree(options);
    return result;
}

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

TEST(RasterWarp, ReprojectionAgreesWithGdalWarp) {
    const std::filesystem::path dir = wcstest::MakeTempDir("warp");
    RasterSpec spec;
    spec.width = 120;
    spec.height = 90;
    spec.type = GDT_Int16;
    spec.noData = -1;
    const std::filesystem::path source = dir / "utm.tif";
    WriteGeoTiff(source, spec);
    // A geographic box inside the source, at a size of its own.
    const double box[4] = {-117.0, 37.03, -116.975, 37.05};
    const struct {
        LONG method;
        const char* name;
        double tolerance;
    } cases[] = {{RSP_NearestNeighbor, "near", 0},
                 {RSP_BilinearInterpolation, "bilinear", 1},
                 {RSP_CubicConvolution, "cubic", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IRaster> raster = FullRaster(source);
        ComPtr<IRasterProps> props = Query<IRasterProps>(raster);
        ComPtr<ISpatialReference> wgs84 = Reference(4326);
        ASSERT_EQ(props->put_SpatialReference(wgs84.Get()), S_OK);
        props->put_Width(50);
        props->put_Height(40);
        props->put_Extent(Envelope(box[0], box[1], box[2], box[3], wgs84.Get()).Get());
        props->put_ResamplingMethod(c.method);
        auto ours = OpenBytes(ExportToMemory(raster.Get(), "TIFF"), "tif");
        ASSERT_TRUE(ours->dataset);
        GDALDatasetUniquePtr theirs =
            GdalWarp(source, {"-t_srs", "EPSG:4326", "-te", Number(box[0]), Number(box[1]),
                              Number(box[2]), Number(box[3]), "-ts", "50", "40", "-r", c.name});
        ASSERT_TRUE(theirs);
        double a[6], b[6];
        ours->dataset->GetGeoTransform(a);
        theirs->GetGeoTransform(b);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], 1e-12);
        const std::vector<double> x = ReadAll(*ours->dataset), y = ReadAll(*theirs);
        ASSERT_EQ(x.size(), y.size());
        int differing = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i] - y[i]) > c.tolerance) ++differing;
        EXPECT_EQ(differing, 0);
        EXPECT_GT(std::count_if(x.begin(), x.end(), [](double v) { return v != -1; }), 500);
        int has = FALSE;
        EXPECT_EQ(ours->dataset->GetRasterBand(1)->GetNoDataValue(&has), -1);
        EXPECT_TRUE(has);
    }
}

TEST(RasterWarp, SettingsStartFromTheNativeStateAndAssignMissingReferences) {
    const std::filesystem::path dir = wcstest::MakeTempDir("warp_reset");
    RasterSpec spec;
    const std::filesystem::path source = dir / "utm.tif";
    WriteGeoTiff(source, spec);
    ComPtr<IRaster> raster = FullRaster(source);
    ComPtr<IRasterProps> props = Query<IRasterProps>(raster);
    const std::vector<unsigned char> native = ExportToMemory(raster.Get(), "TIFF");
    // Two warps in a row do not stack: going back to the native system gives the native raster.
    props->put_SpatialReference(Reference(4326).Get());
    props->put_SpatialReference(Reference(3857).Get());
    LONG width = 0;
    props->get_Width(&width);
    EXPECT_GT(width, 0);
    props->put_SpatialReference(Reference(32611).Get());
    EXPECT_EQ(ExportToMemory(raster.Get(), "TIFF"), native);

    // A raster without a reference system gets the one it is given, without any warp.
    RasterSpec bare;
    bare.epsg = 0;
    const std::filesystem::path unreferenced = dir / "bare.tif";
    WriteGeoTiff(unreferenced, bare);
    ComPtr<IRaster> plain = FullRaster(unreferenced);
    ComPtr<IRasterProps> plainProps = Query<IRasterProps>(plain);
    ComPtr<ISpatialReference> none;
    EXPECT_EQ(plainProps->get_SpatialReference(none.Out()), S_FALSE);
    ASSERT_EQ(plainProps->put_SpatialReference(Reference(26911).Get()), S_OK);
    auto assigned = OpenBytes(ExportToMemory(plain.Get(), "TIFF"), "tif");
    ASSERT_TRUE(assigned->dataset);
    EXPECT_EQ(assigned->dataset->GetRasterXSize(), bare.width);
    EXPECT_STREQ(assigned->dataset->GetSpatialRef()->GetAuthorityCode(nullptr), "26911");
    GDALDatasetUniquePtr original(GDALDataset::Open(unreferenced.string().c_str(), GDAL_OF_RASTER));
    EXPECT_EQ(ReadAll(*assigned->dataset), ReadAll(*original));
    // The source file itself was left alone.
    EXPECT_EQ(original->GetSpatialRef(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(unreferenced.string() + ".aux.xml"));
}
