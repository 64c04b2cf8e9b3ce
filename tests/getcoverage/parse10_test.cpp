// WCS 1.0.0 GetCoverage, KVP and XML: the failure tables and the answers' pixels, formats and
// georeferencing, checked against GDAL's own cut of the same source.
#include <gtest/gtest.h>

#include <cmath>

#include "coverage_fixture.h"
#include "gdal_comparison.h"
#include "host/com/utf.h"
#include "host/export/class_ids.h"
#include "host/export/interfaces.h"
#include "host/services/interfaces.h"
#include "util/host_object.h"
#include "report_reading.h"
#include "support/scoped_value.h"

namespace {

using gctest::Answer;
using gctest::CoverageService;
using gctest::MaxDifference;
using gctest::OpenedImage;
using gctest::ReadAll;
using Problems = std::vector<std::string>;

class GetCoverage10 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new CoverageService(gctest::kCommonRasters); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    static CoverageService* service;
};
CoverageService* GetCoverage10::service = nullptr;

const std::u16string kValid =
    u"service=WCS&version=1.0.0&request=GetCoverage&coverage=1&crs=EPSG:4326&bbox=10,48,14,50"
    u"&width=40&height=20&format=GeoTIFF";

// Replaces (or with an empty value removes) one parameter of the valid request.
std::u16string With(std::u16string_view name, std::u16string_view value) {
    std::u16string query;
    bool replaced = false;
    std::u16string_view rest = kValid;
    while (!rest.empty()) {
        const std::size_t amp = rest.find(u'&');
        std::u16string_view pair = rest.substr(0, amp);
        rest = amp == std::u16string_view::npos ? std::u16string_view() : rest.substr(amp + 1);
        const std::u16string_view key = pair.substr(0, pair.find(u'='));
        if (key == name) {
            replaced = true;
            if (value == u"<absent>") continue;
            pair = {};
        }
        if (!query.empty()) query += u'&';
        if (pair.empty())
            query += std::u16string(name) + u"=" + std::u16string(value);
        else
            query += pair;
    }
    if (!replaced && value != u"<absent>") query.append(u"&").append(name).append(u"=").append(value);
    return query;
}

TEST_F(GetCoverage10, KvpFailureTable) {
    struct Case {
        std::u16string name, value;
        Problems problems;
    };
    const Case cases[] = {
        {u"coverage", u"", {"MissingParameterValue/COVERAGE"}},
        {u"coverage", u"9", {"InvalidParameterValue/COVERAGE"}},
        {u"bbox", u"<absent>", {"MissingParameterValue/BBOX", "InvalidParameterValue/BBOX"}},
        {u"bbox", u"14,48,10,50", {"InvalidParameterValue/BBOX"}},
        {u"bbox", u"10,48,14,48", {"InvalidParameterValue/BBOX"}},
        {u"bbox", u"nan,48,14,50", {"InvalidParameterValue/BBOX"}},
        {u"bbox", u"10,48,inf,50", {"InvalidParameterValue/BBOX"}},
        {u"bbox", u"10,48", {"InvalidParameterValue/BBOX"}},
        {u"width", u"<absent>", {"MissingParameterValue/WIDTH/RESX", "InvalidParameterValue/RESX"}},
        {u"height", u"<absent>", {"MissingParameterValue/HEIGHT/RESY", "InvalidParameterValue/RESY"}},
        {u"width", u"0", {"InvalidParameterValue/RESX"}},
        {u"width", u"-5", {"InvalidParameterValue/RESX"}},
        {u"width", u"1000000000000", {"InvalidParameterValue/WIDTH"}},
        {u"resx", u"nan", {}},  // width is given: the resolution is not read
        {u"crs", u"", {"MissingParameterValue/CRS"}},
        {u"crs", u"epsg:4326", {"InvalidParameterValue/CRS"}},
        {u"crs", u"EPSG:999999", {"InvalidParameterValue/CRS"}},
        {u"crs", u"EPSG:", {"InvalidParameterValue/CRS"}},
        {u"crs", u"EPS", {"InvalidParameterValue/CRS"}},
        {u"crs", u"EPSG:0", {"InvalidParameterValue/CRS"}},
        {u"format", u"", {"MissingParameterValue/FORMAT"}},
        {u"format", u"GIF", {"InvalidParameterValue/FORMAT"}},
        {u"Interpolation", u"lanczos", {"InvalidParameterValue/INTERPOLATION"}},
        {u"response_crs", u"EPSG:0", {"InvalidParameterValue/RESPONSECRS"}},
        {u"response_crs", u"EPSG:999999", {"InvalidParameterValue/RESPONSECRS"}},
        {u"response_crs", u"epsg:4326", {}},  // equal to crs apart from case: ignored
        {u"band", u"1,0", {"InvalidParameterValue/Invalid Band Value"}},
        {u"band", u"-1", {"InvalidParameterValue/Invalid Band Value"}},
        {u"band", u"99999999999", {"InvalidParameterValue/Invalid Band Value"}},
        {u"bbox", u"100,10,110,20", {"InvalidParameterValue/BBOX"}},
        {u"time", u"2010-01-01/2010-02-01/P1D/x", {}},  // a map service has no time: not read
        // A number is one complete number; a zero fraction or an exponent may stand for an integer.
        {u"width", u"40.0", {}},
        {u"width", u"4e1", {}},
        {u"width", u"1e12", {"InvalidParameterValue/WIDTH"}},
        {u"width", u"40.5", {"InvalidParameterValue/WIDTH"}},
        {u"height", u"20abc", {"InvalidParameterValue/HEIGHT"}},
        {u"width", u"abc", {"InvalidParameterValue/WIDTH"}},
        {u"bbox", u"10,48,14,50abc", {"InvalidParameterValue/BBOX"}},
        {u"bbox", u"10,48,14,50,60", {"InvalidParameterValue/BBOX"}},
        {u"bbox", u"10, 48, 14, 50", {}},
        {u"band", u"1x", {"InvalidParameterValue/Invalid Band Value"}},
        {u"band", u"1.0", {}},
        {u"crs", u"EPSG:4326abc", {"InvalidParameterValue/CRS"}},
        {u"response_crs", u"EPSG:3857x", {"InvalidParameterValue/RESPONSECRS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name + u"=" + c.value));
        const Answer answer = service->Kvp10(With(c.name, c.value));
        if (c.problems.empty()) {
            EXPECT_EQ(answer.hr, S_OK);
            EXPECT_EQ(answer.contentType, "image/tiff");
            continue;
        }
        EXPECT_EQ(answer.hr, E_INVALIDARG);
        EXPECT_EQ(answer.contentType, "");
        EXPECT_EQ(gctest::Problems10(answer.bytes), c.problems);
    }
    EXPECT_TRUE(service->OutputFiles().empty());
}

TEST_F(GetCoverage10, RepeatedParametersTakeTheFirst) {
    const Answer answer = service->Kvp10(kValid + u"&coverage=9&format=GIF&bbox=0,0,1,1");
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(answer.contentType, "image/tiff");
}

TEST_F(GetCoverage10, AnUnknownCrsIsReportedOnceAlsoWithAResponseCrs) {
    const Answer answer = service->Kvp10(With(u"crs", u"EPSG:0") + u"&response_crs=EPSG:3857");
    EXPECT_EQ(gctest::Problems10(answer.bytes), Problems{"InvalidParameterValue/CRS"});
}

TEST_F(GetCoverage10, BandChecksOfAThreeBandCoverage) {
    for (const char16_t* bands : {u"4,5", u"1,0"}) {
        const Answer answer = service->Kvp10(
            u"coverage=3&crs=EPSG:4326&bbox=0,0,10,10&width=20&height=20&format=PNG&band=" + std::u16string(bands));
        EXPECT_EQ(gctest::Problems10(answer.bytes), Problems{"InvalidParameterValue/Invalid Band Value"});
    }
}

TEST_F(GetCoverage10, SizeFromResolution) {
    // 4 degrees at 0.3 give 13 columns (13.93), 2 degrees at 0.5 give 4 rows (4.6).
    const Answer answer = service->Kvp10(
        u"coverage=1&crs=4326&bbox=10,48,14,50&resx=0.3&resy=0.5&format=GeoTIFF");
    ASSERT_EQ(answer.hr, S_OK);
    OpenedImage image(answer.bytes, "tif");
    ASSERT_TRUE(image.Get());
    EXPECT_EQ(image->GetRasterXSize(), 13);
    EXPECT_EQ(image->GetRasterYSize(), 4);

    // A resolution is one complete number too.
    const Answer unit = service->Kvp10(u"coverage=1&crs=4326&bbox=10,48,14,50&resx=0.3deg&resy=0.5&format=GeoTIFF");
    EXPECT_EQ(gctest::Problems10(unit.bytes), Problems{"InvalidParameterValue/RESX"});
}

TEST_F(GetCoverage10, SizeLimitRefusesBeforeAnyExport) {
    WCSBaseServer& server = service->Server();
    wcstest::ScopedValue width(server.m_maxImageWidth, 40);
    wcstest::ScopedValue height(server.m_maxImageHeight, -1);
    EXPECT_EQ(service->Kvp10(With(u"width", u"41")).hr, S_OK);  // one limit alone is no limit
    server.m_maxImageHeight = 20;
    EXPECT_EQ(service->Kvp10(kValid).hr, S_OK);
    const Answer refused = service->Kvp10(With(u"width", u"41") + u"&time=2010/2011/x/y");
    EXPECT_EQ(refused.hr, E_INVALIDARG);
    EXPECT_EQ(gctest::Problems10(refused.bytes),
              Problems{"UnSupportedCombination/Request image size exceeds allowed limit."});
}

TEST_F(GetCoverage10, ExportFailureIsOneReportNamingTheFormat) {
    // JPEG cannot store UInt16 exactly: the writer refuses and the answer is the report alone.
    const Answer answer = service->Kvp10(
        u"coverage=2&crs=EPSG:32631&bbox=500000,4000000,500300,4000300&width=30&height=30&format=JPEG");
    EXPECT_TRUE(FAILED(answer.hr));
    EXPECT_NE(answer.hr, E_INVALIDARG);
    EXPECT_EQ(answer.contentType, "");
    EXPECT_EQ(gctest::Problems10(answer.bytes),
              Problems{"UnSupportedCombination/JPEG does not support the coverage data type."});
    EXPECT_TRUE(answer.bytes.starts_with("<?xml"));
    EXPECT_TRUE(service->OutputFiles().empty());

    EXPECT_TRUE(service->OutputFiles().empty());
}

// 10^10 cells are beyond the export size limit: refused before any pixel is read, in memory and
// through a file alike, naming the parameters that set the size.
TEST_F(GetCoverage10, AnswerBeyondTheExportSizeLimitNamesItsSize) {
    struct Case {
        std::u16string size;
        std::string locator;
    };
    const Case cases[] = {
        {u"&width=100000&height=100000", "WIDTH/HEIGHT"},
        {u"&resx=0.00004&resy=0.00002", "RESX/RESY"},
        {u"&width=100000&resy=0.00002", "WIDTH/RESY"},
    };
    for (const auto& c : cases) {
        for (const char16_t* format : {u"GeoTIFF", u"NetCDF"}) {
            SCOPED_TRACE(Utf16ToUtf8(c.size + u"&format=" + format));
            const Answer huge = service->Kvp10(u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50" + c.size + u"&format=" + format);
            EXPECT_EQ(huge.hr, E_INVALIDARG);
            EXPECT_EQ(gctest::Problems10(huge.bytes), Problems{"InvalidParameterValue/" + c.locator});
        }
    }
    const Answer grid = service->Xml10(
        "<GetCoverage xmlns=\"http://www.opengis.net/wcs\" xmlns:gml=\"http://www.opengis.net/gml\">"
        "<sourceCoverage>1</sourceCoverage><domainSubset><spatialSubset><gml:Envelope srsName=\"EPSG:4326\">"
        "<gml:pos>10 48</gml:pos><gml:pos>14 50</gml:pos></gml:Envelope><gml:Grid><gml:limits><gml:GridEnvelope>"
        "<gml:low>0 0</gml:low><gml:high>99999 99999</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>"
        "</spatialSubset></domainSubset><output><format>GeoTIFF</format></output></GetCoverage>");
    EXPECT_EQ(grid.hr, E_INVALIDARG);
    EXPECT_EQ(gctest::Problems10(grid.bytes), Problems{"InvalidParameterValue/GRID ENVELOPE"});
    EXPECT_TRUE(service->OutputFiles().empty());
}

using gctest::PixelCase;

TEST_F(GetCoverage10, PixelsEqualGdalsOwnCut) {
    const PixelCase cases[] = {
        {"full extent", u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=40&height=20&format=GeoTIFF",
         {}, 0, 0},
        {"trim on both axes", u"coverage=1&crs=EPSG:4326&bbox=11,48.5,12.5,49.5&width=15&height=10&format=GeoTIFF",
         {"-projwin", "11", "49.5", "12.5", "48.5", "-outsize", "15", "10"}, 0, 0},
        {"trim on one axis", u"coverage=1&crs=EPSG:4326&bbox=11,48,12.5,50&width=15&height=20&format=GeoTIFF",
         {"-projwin", "11", "50", "12.5", "48", "-outsize", "15", "20"}, 0, 0},
        {"resize nearest", u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=17&height=9&format=GeoTIFF",
         {"-outsize", "17", "9", "-r", "nearest"}, 0, 0},
        {"resize bilinear", u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=17&height=9&format=GeoTIFF&Interpolation=bilinear",
         {"-outsize", "17", "9", "-r", "bilinear"}, 0, 1},
        {"resize cubic", u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=17&height=9&format=GeoTIFF&Interpolation=cubic",
         {"-outsize", "17", "9", "-r", "cubic"}, 0, 1},
        {"projected trim", u"coverage=2&crs=EPSG:32631&bbox=500050,4000100,500250,4000200&width=20&height=10&format=GeoTIFF",
         {"-projwin", "500050", "4000200", "500250", "4000100", "-outsize", "20", "10"}, 1, 0},
        {"band reorder", u"coverage=3&crs=EPSG:4326&bbox=0,0,10,10&width=20&height=20&format=GeoTIFF&band=3,1",
         {"-b", "3", "-b", "1"}, 2, 0},
        {"band subset", u"coverage=3&crs=EPSG:4326&bbox=0,0,10,10&width=20&height=20&format=GeoTIFF&band=2",
         {"-b", "2"}, 2, 0},
        {"all bands in order", u"coverage=3&crs=EPSG:4326&bbox=0,0,10,10&width=20&height=20&format=GeoTIFF&band=1,2,3",
         {}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = service->Kvp10(c.query);
        ASSERT_EQ(answer.hr, S_OK);
        EXPECT_EQ(answer.contentType, "image/tiff");
        OpenedImage image(answer.bytes, "tif");
        ASSERT_TRUE(image.Get());
        ASSERT_NO_FATAL_FAILURE(gctest::ExpectSameAsCut(
            image.Get(), service->RasterPath(static_cast<std::size_t>(c.source)), c.gdalOptions, c.tolerance));
    }
}

TEST_F(GetCoverage10, ReprojectionEqualsGdalWarp) {
    const Answer answer = service->Kvp10(
        u"coverage=1&crs=EPSG:4326&response_crs=EPSG:3857&bbox=10,48,14,50&width=40&height=30&format=GeoTIFF");
    ASSERT_EQ(answer.hr, S_OK);
    OpenedImage image(answer.bytes, "tif");
    ASSERT_TRUE(image.Get());
    ASSERT_EQ(image->GetRasterXSize(), 40);
    ASSERT_EQ(image->GetRasterYSize(), 30);
    double gt[6];
    image->GetGeoTransform(gt);
    const double minX = gt[0], maxY = gt[3], maxX = gt[0] + 40 * gt[1], minY = gt[3] + 30 * gt[5];
    // The answer's area holds the whole requested box, projected.
    EXPECT_LE(minX, 1113194.91);
    EXPECT_GE(maxX, 1558472.87);
    EXPECT_LE(minY, 6106854.84);
    EXPECT_GE(maxY, 6446275.84);
    gctest::ExpectSameAsMercatorWarp(image.Get(), service->RasterPath(0));
}

// A map service that reads its own pixels (through the host's pixel-block reader).
class PixelReadingMapService final : public ComObject<IServerObject, IPixelBlockReader> {
public:
    HRESULT get_ConfigurationName(BSTR* name) override { return zo::BString(u"svc").CopyTo(name); }
    HRESULT get_TypeName(BSTR* name) override { return zo::BString(u"MapServer").CopyTo(name); }
    HRESULT ReadPixels(IRaster* raster, ILongList* bands, IEnvelope* area, ISpatialReference* reference,
                       LONG width, LONG height, LONG resampling, SAFEARRAY** pixels) override {
        ++reads;
        return m_reader->ReadPixels(raster, bands, area, reference, width, height, resampling, pixels);
    }
    int reads = 0;

private:
    ComPtr<IPixelBlockReader> m_reader = CreateHostObject<IPixelBlockReader>(CLSID_PixelBlockReader);
};

TEST_F(GetCoverage10, ReprojectionOfAMapServiceGoesThroughItsPixelRead) {
    // The UInt16 coverage with three-band Byte coverages around it: the copy takes the pixel type
    // and band count of the coverage asked for, whatever the catalog saw last.
    WCSBaseServer& server = service->Server();
    ComPtr<PixelReadingMapService> map = MakeComObject<PixelReadingMapService>();
    Answer answer, bands;
    {
        wcstest::ScopedValue mapService(server.m_serverObject,
                                        ComPtr<IServerObject>(static_cast<IServerObject*>(map.Get())));
        answer = service->Kvp10(
            u"coverage=2&crs=EPSG:32631&response_crs=EPSG:4326&bbox=500000,4000000,500300,4000300&width=30"
            u"&height=30&format=GeoTIFF");
        bands = service->Kvp10(
            u"coverage=3&crs=EPSG:4326&response_crs=EPSG:3857&bbox=0,0,10,10&width=20&height=20&format=GeoTIFF"
            u"&band=3,1");
    }
    EXPECT_EQ(map->reads, 2);

    ASSERT_EQ(answer.hr, S_OK);
    OpenedImage image(answer.bytes, "tif");
    ASSERT_TRUE(image.Get());
    EXPECT_EQ(image->GetRasterBand(1)->GetRasterDataType(), GDT_UInt16);
    EXPECT_EQ(image->GetRasterCount(), 1);
    double gt[6];
    image->GetGeoTransform(gt);
    GDALDatasetUniquePtr expected = gctest::Warp(
        service->RasterPath(1), {"-t_srs", "EPSG:4326", "-te", std::to_string(gt[0]), std::to_string(gt[3] + 30 * gt[5]),
                                 std::to_string(gt[0] + 30 * gt[1]), std::to_string(gt[3]), "-ts", "30", "30", "-r", "near"});
    ASSERT_TRUE(expected);
    EXPECT_LE(MaxDifference(ReadAll(image.Get()), ReadAll(expected.get())), 0);

    ASSERT_EQ(bands.hr, S_OK);
    OpenedImage reordered(bands.bytes, "tif");
    ASSERT_TRUE(reordered.Get());
    ASSERT_EQ(reordered->GetRasterCount(), 2);
    reordered->GetGeoTransform(gt);
    GDALDatasetUniquePtr expectedBands = gctest::Warp(
        service->RasterPath(2), {"-t_srs", "EPSG:3857", "-te", std::to_string(gt[0]), std::to_string(gt[3] + 20 * gt[5]),
                                 std::to_string(gt[0] + 20 * gt[1]), std::to_string(gt[3]), "-ts", "20", "20", "-r", "near"});
    ASSERT_TRUE(expectedBands);
    const std::vector<double> all = ReadAll(expectedBands.get());
    std::vector<double> want(all.begin() + 2 * 400, all.end());  // band 3, then band 1
    want.insert(want.end(), all.begin(), all.begin() + 400);
    EXPECT_LE(MaxDifference(ReadAll(reordered.Get()), want), 0);
}

TEST_F(GetCoverage10, EveryFormatByItsOwnName) {
    struct FormatCase {
        std::u16string format;
        std::string mime, extension;
        bool georeferenced;
        double tolerance;
    };
    const FormatCase cases[] = {
        {u"GeoTIFF", "image/tiff", "tif", true, 0},   {u"TIFF", "image/tiff", "tif", true, 0},
        {u"PNG", "image/png", "png", false, 0},       {u"JPEG", "image/jpeg", "jpg", false, 64},
        {u"JPEG2000", "image/jp2", "jp2", true, 0},   {u"NetCDF", "image/netcdf", "nc", true, 0},
        {u"HDF", "application/x-hdf", "hdf", true, 0}, {u"HDF4", "application/x-hdf", "hdf", true, 0},
        {u"geotiff", "image/tiff", "tif", true, 0},
    };
    GDALDatasetUniquePtr source(GDALDataset::Open(service->RasterPath(0).c_str(), GDAL_OF_RASTER));
    double want[6];
    source->GetGeoTransform(want);
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.format));
        const Answer answer = service->Kvp10(With(u"format", c.format));
        ASSERT_EQ(answer.hr, S_OK);
        EXPECT_EQ(answer.contentType, c.mime);
        OpenedImage image(answer.bytes, c.extension);
        ASSERT_TRUE(image.Get());
        EXPECT_EQ(image->GetRasterXSize(), 40);
        EXPECT_EQ(image->GetRasterYSize(), 20);
        EXPECT_LE(MaxDifference(ReadAll(image.Get()), ReadAll(source.get())), c.tolerance);
        EXPECT_LE(gctest::MeanDifference(ReadAll(image.Get()), ReadAll(source.get())), c.tolerance / 8);
        if (c.georeferenced) {
            double got[6];
            ASSERT_EQ(image->GetGeoTransform(got), CE_None);
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-7) << i;
        }
    }
    EXPECT_TRUE(service->OutputFiles().empty());  // the file route leaves nothing behind
}

TEST_F(GetCoverage10, EveryAdvertisedFormatIsAccepted) {
    // The formats the catalog lists for each coverage (the 1.0.0 documents name them).
    const std::u16string boxes[] = {u"bbox=10,48,14,50&width=40&height=20&crs=EPSG:4326",
                                    u"bbox=500000,4000000,500300,4000300&width=30&height=30&crs=EPSG:32631",
                                    u"bbox=0,0,10,10&width=20&height=20&crs=EPSG:4326"};
    WCSBaseServer& server = service->Server();
    for (LONG coverage = 1; coverage <= server.m_coverageCount; ++coverage) {
        const std::u16string_view formats = BstrView(server.m_coverageFormats[coverage - 1]);
        EXPECT_FALSE(formats.empty());
        std::size_t start = 0;
        while (start <= formats.size()) {
            const std::size_t end = std::min(formats.find(u';', start), formats.size());
            const std::u16string format(formats.substr(start, end - start));
            start = end + 1;
            SCOPED_TRACE(Utf16ToUtf8(format) + " of coverage " + std::to_string(coverage));
            const Answer answer = service->Kvp10(u"coverage=" + AsciiToUtf16(std::to_string(coverage)) + u"&" +
                                                 boxes[coverage - 1] + u"&format=" + format);
            EXPECT_EQ(answer.hr, S_OK);
            EXPECT_FALSE(answer.contentType.empty());
        }
    }
}

TEST_F(GetCoverage10, XmlRequest) {
    const std::string request = R"(<?xml version="1.0"?>
<GetCoverage service="WCS" version="1.0.0" xmlns="http://www.opengis.net/wcs" xmlns:gml="http://www.opengis.net/gml">
  <sourceCoverage>1</sourceCoverage>
  <domainSubset><spatialSubset>
    <gml:Envelope srsName="EPSG:4326"><gml:pos>11 48.5</gml:pos><gml:pos>12.5 49.5</gml:pos></gml:Envelope>
    <gml:Grid dimension="2"><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>14 9</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>
  </spatialSubset></domainSubset>
  <output><format>GeoTIFF</format></output>
</GetCoverage>)";
    const Answer answer = service->Xml10(request);
    ASSERT_EQ(answer.hr, S_OK);
    OpenedImage image(answer.bytes, "tif");
    ASSERT_TRUE(image.Get());
    GDALDatasetUniquePtr expected =
        gctest::Translate(service->RasterPath(0), {"-projwin", "11", "49.5", "12.5", "48.5", "-outsize", "15", "10"});
    EXPECT_EQ(MaxDifference(ReadAll(image.Get()), ReadAll(expected.get())), 0);
}

TEST_F(GetCoverage10, XmlFailureTable) {
    struct Case {
        const char* what;
        std::string body;
        Problems problems;
    };
    auto document = [](const std::string& coverage, const std::string& envelope, const std::string& grid,
                       const std::string& extra) {
        return "<GetCoverage xmlns=\"http://www.opengis.net/wcs\" xmlns:gml=\"http://www.opengis.net/gml\">" +
               coverage + "<domainSubset><spatialSubset>" + envelope + grid +
               "</spatialSubset></domainSubset>" + extra + "</GetCoverage>";
    };
    const std::string cov = "<sourceCoverage>1</sourceCoverage>";
    const std::string env = "<gml:Envelope srsName=\"EPSG:4326\"><gml:pos>10 48</gml:pos><gml:pos>14 50</gml:pos></gml:Envelope>";
    const std::string grid = "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>39 19</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>";
    const std::string fmt = "<output><format>PNG</format></output>";
    const Case cases[] = {
        {"valid", document(cov, env, grid, fmt), {}},
        {"no coverage", document("", env, grid, fmt), {"MissingParameterValue/COVERAGE"}},
        {"no format", document(cov, env, grid, ""), {"MissingParameterValue/FORMAT"}},
        {"no envelope", document(cov, "", grid, fmt),
         // the empty box is also outside the coverage: the area check reports it again
         {"InvalidParameterValue/BBOX", "MissingParameterValue/CRS", "InvalidParameterValue/BBOX"}},
        {"high equals low", document(cov, env, "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>0 0</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>", fmt),
         {"InvalidParameterValue/GRID ENVELOPE"}},
        {"huge grid", document(cov, env, "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>1e12 10</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>", fmt),
         {"InvalidParameterValue/GRID ENVELOPE"}},
        {"nan corner", document(cov, "<gml:Envelope srsName=\"EPSG:4326\"><gml:pos>nan 48</gml:pos><gml:pos>14 50</gml:pos></gml:Envelope>", grid, fmt),
         {"InvalidParameterValue/BBOX", "InvalidParameterValue/BBOX"}},
        {"bad interpolation", document(cov, env, grid, "<interpolationMethod>lanczos</interpolationMethod>" + fmt),
         {"InvalidParameterValue/INTERPOLATION"}},
        {"bad band", document(cov, env, grid, "<rangeSubset><axisSubset><singleValue>2</singleValue></axisSubset></rangeSubset>" + fmt),
         {"InvalidParameterValue/Invalid Band Value"}},
        {"outside", document(cov, "<gml:Envelope srsName=\"EPSG:4326\"><gml:pos>100 10</gml:pos><gml:pos>110 20</gml:pos></gml:Envelope>", grid, fmt),
         {"InvalidParameterValue/BBOX"}},
        // Numbers are read whole: a unit, a third value or a fraction of a grid index is refused.
        {"corner with a unit", document(cov, "<gml:Envelope srsName=\"EPSG:4326\"><gml:pos>10deg 48</gml:pos><gml:pos>14 50</gml:pos></gml:Envelope>", grid, fmt),
         {"InvalidParameterValue/BBOX", "InvalidParameterValue/BBOX"}},
        {"three coordinates", document(cov, "<gml:Envelope srsName=\"EPSG:4326\"><gml:pos>10 48 0</gml:pos><gml:pos>14 50</gml:pos></gml:Envelope>", grid, fmt),
         {"InvalidParameterValue/BBOX", "InvalidParameterValue/BBOX"}},
        {"grid index with a fraction", document(cov, env, "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>39.5 19</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>", fmt),
         {"InvalidParameterValue/GRID ENVELOPE"}},
        {"grid index with a unit", document(cov, env, "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>39 19px</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>", fmt),
         {"InvalidParameterValue/GRID ENVELOPE"}},
        {"grid index written as a decimal", document(cov, env, "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>39.0 19</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>", fmt),
         {}},
        {"band with a unit", document(cov, env, grid, "<rangeSubset><axisSubset><singleValue>1b</singleValue></axisSubset></rangeSubset>" + fmt),
         {"InvalidParameterValue/Invalid Band Value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = service->Xml10(c.body);
        if (c.problems.empty()) {
            EXPECT_EQ(answer.hr, S_OK);
            EXPECT_EQ(answer.contentType, "image/png");
            continue;
        }
        EXPECT_EQ(answer.hr, E_INVALIDARG);
        EXPECT_EQ(gctest::Problems10(answer.bytes), c.problems);
    }
}

TEST_F(GetCoverage10, SwapAxisAppliesToKvpOnly) {
    WCSBaseServer& server = service->Server();
    Answer kvp;
    {
        wcstest::ScopedValue swap(server.m_doSwapAxis, true);
        // Latitude first: 48,11,49.5,12.5 is the box from (11, 48) to (12.5, 49.5).
        kvp = service->Kvp10(u"coverage=1&crs=EPSG:4326&bbox=48,11,49.5,12.5&width=15&height=15&format=GeoTIFF");
    }
    ASSERT_EQ(kvp.hr, S_OK);
    OpenedImage image(kvp.bytes, "tif");
    double gt[6];
    image->GetGeoTransform(gt);
    EXPECT_NEAR(gt[0], 11, 1e-9);
    EXPECT_NEAR(gt[3], 49.5, 1e-9);
}

}  // namespace
