/*
 * Pins down the lookup rules an export relies on: which extension and MIME type belong to a
 * format, when an export goes through a file, which content type a 201 answer gets, and how pixel
 * type codes map to GDAL names and byte sizes. The tests call free functions with literal values,
 * so they need no service, raster or set-up and can run in any order.
 */
#include <gtest/gtest.h>

#include "getcoverage/export_formats.h"
#include "host/raster/mem_dataset_name.h"
#include "host/raster/pixel_types.h"

namespace {

TEST(FormatTable, ExtensionsAndMimeTypesIgnoreCase) {
    struct Case {
        std::u16string format;
        std::string extension;
        std::string mime;
    };
    // Several names can lead to one entry: TIFF and GeoTIFF both give tif.
    const Case cases[] = {
        {u"TIFF", "tif", "image/tiff"},   {u"tiff", "tif", "image/tiff"},
        {u"GeoTIFF", "tif", "image/tiff"}, {u"JPEG", "jpg", "image/jpeg"},
        {u"png", "png", "image/png"},     {u"JP2KAK", "jp2", "image/jp2"},
        {u"HDF4", "hdf", "application/x-hdf"}, {u"netcdf", "nc", "image/netcdf"},
        {u"NetCDF", "nc", "image/netcdf"}, {u"DTED", "dted", ""},
        {u"ECW", "ecw", ""},              {u"BIP", "", ""},
        {u"GML", "", "application/gml+xml"},
        {u"GIF", "", ""},                 {u"", "", ""},
    };
    for (const auto& c : cases) {
        // Copies the name character by character, which is enough for the trace because the names
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
        EXPECT_EQ(FormatExtension(c.format), c.extension);
        EXPECT_EQ(FormatMimeType(c.format), c.mime);
    }
}

TEST(FormatTable, FileRouteForHdfNetcdfAndLargeImages) {
    constexpr std::int64_t limit = 25000000;
    // The limit counts pixels and is inclusive: 5000 x 5000 is exactly 25000000 and stays off the
    // file route, while 5001 x 5000 = 25005000 takes it.
    EXPECT_FALSE(UseFileExport(u"TIFF", 5000, 5000, limit));
    EXPECT_TRUE(UseFileExport(u"TIFF", 5001, 5000, limit));
    // These formats go through a file at any size, even for 100 pixels; a PNG of the same size
    // does not.
    EXPECT_TRUE(UseFileExport(u"HDF4", 10, 10, limit));
    EXPECT_TRUE(UseFileExport(u"netCDF", 10, 10, limit));
    EXPECT_TRUE(UseFileExport(u"NETCDF", 10, 10, limit));
    EXPECT_FALSE(UseFileExport(u"PNG", 10, 10, limit));
}

TEST(FormatTable, ContentTypesOf201Answers) {
    EXPECT_EQ(ContentType201(u"bip"), "text/xml");
    EXPECT_EQ(ContentType201(u"JPEG"), "text/xml");
    EXPECT_EQ(ContentType201(u"GML"), "application/gml+xml");
    // A TIFF answer is a multipart message. The boundary and start names are part of this header,
    // so the parts of the body have to use the same ones.
    EXPECT_EQ(ContentType201(u"TIFF"),
              "multipart/related; boundary=\"wcs\";start=\"GML-Part\";type=\"text/xml\"");
}

TEST(PixelTypes, GdalNamesAndSizes) {
    // The codes are not GDAL's own type numbers: Byte is 3 here but 1 in GDAL.
    EXPECT_EQ(PixelTypeName(3), "Byte");
    EXPECT_EQ(PixelTypeName(4), "");
    EXPECT_EQ(PixelTypeName(6), "Int16");
    EXPECT_EQ(PixelTypeName(12), "CFloat64");
    EXPECT_EQ(PixelTypeName(13), "");
    EXPECT_EQ(PixelTypeName(-1), "");
    EXPECT_EQ(PixelTypeBytes(0), 1);
    EXPECT_EQ(PixelTypeBytes(10), 8);
    // A complex value holds two 8-byte doubles, hence 16. A code beyond the table, such as 23,
    // gives a size of 0.
    EXPECT_EQ(PixelTypeBytes(12), 16);
    EXPECT_EQ(PixelTypeBytes(22), 36);
    EXPECT_EQ(PixelTypeBytes(23), 0);
}

TEST(PixelTypes, MemDatasetNameForPixelInterleavedBytes) {
    // Just the address goes into the name and no pixel is read, so one byte can stand for a 100 x
    // 50 image.
    unsigned char pixels[1] = {0};
    const std::string name =
        FormatMemDatasetName(reinterpret_cast<std::uintptr_t>(pixels), 100, 50, 3,
                             std::string(PixelTypeName(3)).c_str(), PixelTypeBytes(3));
    const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(pixels));
    EXPECT_EQ(name, "MEM:::DATAPOINTER=" + address +
                        ",PIXELS=100,LINES=50,BANDS=3,DATATYPE=Byte,PIXELOFFSET=3,"
                        "LINEOFFSET=300,BANDOFFSET=1");
}

}  // namespace
