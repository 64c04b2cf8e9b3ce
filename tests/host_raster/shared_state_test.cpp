// What rasters of one file share (the file's handle, native view, band list and reference
// system) stays the same for all of them whatever one of them is changed to.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "host/geometry/shared_reference.h"
#include "raster_fixtures.h"
#include "support/test_env.h"

using namespace rastertest;

namespace {

struct Seen {
    LONG width = 0, height = 0, bands = 0, code = 0, resampling = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    VARTYPE noData = VT_EMPTY;
    bool operator==(const Seen&) const = default;
};

Seen Look(IRaster* raster) {
    ComPtr<IRasterProps> props = Query<IRasterProps>(ComPtr<IRaster>(raster));
    Seen seen;
    props->get_Width(&seen.width);
    props->get_Height(&seen.height);
    props->get_ResamplingMethod(&seen.resampling);
    Query<IRasterBandCollection>(ComPtr<IRaster>(raster))->get_Count(&seen.bands);
    ComPtr<IEnvelope> extent;
    props->get_Extent(extent.Out());
    extent->QueryCoords(&seen.xmin, &seen.ymin, &seen.xmax, &seen.ymax);
    ComPtr<ISpatialReference> reference;
    props->get_SpatialReference(reference.Out());
    if (reference) reference->get_FactoryCode(&seen.code);
    VARIANT noData;
    VariantInit(&noData);
    props->get_NoDataValue(&noData);
    seen.noData = noData.vt;
    VariantClear(&noData);
    return seen;
}

OGRSpatialReference Definition(int code) {
    OGRSpatialReference definition;
    definition.importFromEPSG(code);
    return definition;
}

}  // namespace

TEST(SharedRasterState, ChangingOneRasterLeavesTheOthersOfItsFile) {
    const std::filesystem::path dir = wcstest::MakeTempDir("shared_state");
    RasterSpec spec;
    spec.bands = 2;
    spec.noData = 7;
    WriteGeoTiff(dir / "shared.tif", spec);
    const struct {
        const char* change;
        std::function<HRESULT(IRaster*)> apply;
    } changes[] = {
        {"width", [](IRaster* r) { return Query<IRasterProps>(ComPtr<IRaster>(r))->put_Width(7); }},
        {"height", [](IRaster* r) { return Query<IRasterProps>(ComPtr<IRaster>(r))->put_Height(3); }},
        {"extent",
         [](IRaster* r) {
             ComPtr<IEnvelope> box = Envelope(500000, 4099800, 500300, 4100000, Reference(32611).Get());
             return Query<IRasterProps>(ComPtr<IRaster>(r))->put_Extent(box.Get());
         }},
        {"reference system",
         [](IRaster* r) {
             return Query<IRasterProps>(ComPtr<IRaster>(r))->put_SpatialReference(Reference(4326).Get());
         }},
        {"no-data value",
         [](IRaster* r) {
             VARIANT none;
             VariantInit(&none);
             return Query<IRasterProps>(ComPtr<IRaster>(r))->put_NoDataValue(none);
         }},
        {"resampling",
         [](IRaster* r) { return Query<IRasterProps>(ComPtr<IRaster>(r))->put_ResamplingMethod(1); }},
        {"band list",
         [](IRaster* r) {
             ComPtr<IRasterBand> band;
             Query<IRasterBandCollection>(ComPtr<IRaster>(r))->Item(0, band.Out());
             return Query<IRasterBandCollection>(ComPtr<IRaster>(r))->AppendBand(band.Get());
         }},
    };
    const Seen native = Look(FullRaster(dir / "shared.tif").Get());
    ASSERT_EQ(native.bands, 2);
    ASSERT_EQ(native.code, 32611);
    ASSERT_EQ(native.noData, VT_ARRAY | VT_R8);
    const std::vector<unsigned char> pixels = ExportToMemory(FullRaster(dir / "shared.tif").Get(), "TIFF");
    ASSERT_FALSE(pixels.empty());
    for (const auto& c : changes) {
        // Two dataset objects over the file, as two catalogs hold them.
        ComPtr<IRaster> changed = FullRaster(dir / "shared.tif"), other = FullRaster(dir / "shared.tif");
        ComPtr<IRaster> sibling;
        ComPtr<IRasterDataset> dataset;
        Query<IRasterDatasetAccess>(changed)->get_RasterDataset(dataset.Out());
        Query<IRasterDataset2>(dataset)->CreateFullRaster(sibling.Out());
        ASSERT_EQ(c.apply(changed.Get()), S_OK) << c.change;
        EXPECT_NE(Look(changed.Get()), native) << c.change;
        EXPECT_EQ(Look(other.Get()), native) << c.change;
        EXPECT_EQ(Look(sibling.Get()), native) << c.change;
        EXPECT_EQ(Look(FullRaster(dir / "shared.tif").Get()), native) << c.change;
        EXPECT_EQ(ExportToMemory(other.Get(), "TIFF"), pixels) << c.change;
    }
}

TEST(SharedReference, RemembersComparisonsOnlyWithSystemsStillAlive) {
    const auto geographic = std::make_shared<const SharedReference>(Definition(4326));
    // Each system compared lies where the one before it was freed, more of them than are
    // remembered: the answer must be this system's, not the last one's at that address.
    for (int code : {32611, 4326, 3857, 4326, 4326, 32611, 2193, 4326, 3035, 4258, 4326, 31467})
        for (int round = 0; round < 2; ++round) {
            const auto other = std::make_shared<const SharedReference>(Definition(code));
            EXPECT_EQ(geographic->SameAs(*other), code == 4326) << code;
            EXPECT_EQ(other->SameAs(*geographic), code == 4326) << code;
        }
    EXPECT_TRUE(geographic->SameAs(*geographic));
    EXPECT_EQ(geographic->EpsgCode(), 4326);
    EXPECT_TRUE(geographic->IsGeographic());
    EXPECT_NE(geographic->Wkt().find("GEOGCRS"), std::string::npos);
}
