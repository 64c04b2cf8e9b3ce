// GetCoverage of WCSImageServer over a fake image service: the image request it builds, the
// encoded and raw answers, elevation values, template coverages, and the failures.

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include <gdal_priv.h>

#include "getcoverage/coverage_request.h"
#include "host/core/class_ids.h"
#include "host/core/zo_file.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "image_server_fixture.h"
#include "server/response_writer.h"
#include "../protocol/recorded_problems.h"

namespace {

using Answer = fakes::ImageService::Answer;

// Calls the version-specific ExecuteGetCoverage methods directly, without query parsing. A test
// attaches a scene, fills a CoverageRequest through Request and SetBands, runs it and reads the
// result with Written or, through GDAL, with OpenAnswer. The requests refer to objects held by the
// fixture: the area, the band list and one shared ResponseWriter. A test that runs several
// requests therefore truncates the writer wherever it inspects the output of a single one.
class ImageGetCoverageTest : public ImageServerTest {
protected:
    // The scene in service mode behind the view "natural".
    void AttachService(fakes::ImageServiceSpec spec) {
        spec.views = {u"natural"};
        Attach(spec);
        // ASSERT macros return from the enclosing function, which is why this helper returns void.
        ASSERT_EQ(Build(u"natural"), S_OK);
    }
    // A request over the whole grid (UTM 33N) at width x height.
    CoverageRequest Request(std::u16string format, double width = 4, double height = 3, LONG coverage = 1) {
        CoverageRequest request;
        request.coverageIndex = coverage;
        // The envelope is held by the fixture so that it outlives this function. The next call
        // replaces it, so a request should be run before another is made.
        m_area.Reset();
        CreateEnvelope(500000, 3999992, 500110, 4000052, Epsg(32633).Get(), m_area.Out());
        request.area = m_area.Get();
        request.width = width;
        request.height = height;
        request.format = std::move(format);
        request.output = &m_answer;
        return request;
    }
    // Band numbers count from 1, as in a query; the service is later asked with ids from 0. The
    // list is held by the fixture, so a second call replaces the bands of the first.
    void SetBands(CoverageRequest& request, const std::vector<LONG>& bands) {
        m_bands = CreateHostObject<ILongList>(CLSID_LongList);
        for (LONG band : bands) m_bands->Add(band);
        request.bands = m_bands.Get();
    }
    HRESULT Execute(const char* version, CoverageRequest& request) {
        const std::string v(version);
        if (v == "1.0.0") return server->ExecuteGetCoverage10(request);
        if (v == "1.1.2") return server->ExecuteGetCoverage11(request);
        // Any other version string lands here, so a misspelt one would silently test 2.0.1.
        return server->ExecuteGetCoverage201(request);
    }
    std::string Written() const { return std::string(m_answer.Contents()); }
    // Lets a test show that temporary files were removed from the output directory, or that a
    // stored file stayed there.
    std::size_t OutputFileCount() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_outputDir)) ++count;
        return count;
    }
    // Opens answer bytes with GDAL through a file of their own.
    GDALDatasetUniquePtr OpenAnswer(const std::string& bytes, const std::string& name) {
        const std::filesystem::path file = m_dir / name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before GDAL opens the file.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return GDALDatasetUniquePtr(GDALDataset::Open(file.string().c_str(), GDAL_OF_RASTER));
    }
    // netCDF keeps each band of a multi-band answer as a variable of its own.
    static GDALDatasetUniquePtr Subdataset(GDALDataset& dataset, int number) {
        // GDAL lists subdatasets in this metadata domain under names numbered from 1. A number
        // beyond the last one has no entry and yields null.
        const char* name = CSLFetchNameValue(dataset.GetMetadata("SUBDATASETS"),
                                             ("SUBDATASET_" + std::to_string(number) + "_NAME").c_str());
        // An empty pointer stands for a band that is not there; tests use that to prove that an
        // answer has no further bands.
        return GDALDatasetUniquePtr(name ? GDALDataset::Open(name, GDAL_OF_RASTER) : nullptr);
    }
    // Returns the band row by row from the top, so pixel p lies in column p % columns of row p /
    // columns. GDAL converts to double while reading, which lets the same helper serve byte and
    // float bands.
    static std::vector<double> Pixels(GDALDataset& dataset, int band) {
        const int columns = dataset.GetRasterXSize(), rows = dataset.GetRasterYSize();
        std::vector<double> values(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, columns, rows, values.data(), columns, rows,
                                                        GDT_Float64, 0, 0, nullptr),
                  CE_None);
        return values;
    }

    ComPtr<IEnvelope> m_area;
    ComPtr<ILongList> m_bands;
    ResponseWriter m_answer = ResponseWriter::Create();
};

TEST_F(ImageGetCoverageTest, TheImageRequestCarriesTheRequestsValues) {
    AttachService(SceneSpec());
    CoverageRequest request = Request(u"PNG", 4, 3);
    SetBands(request, {1, 3});
    // A deliberate choice of method, so that the check below shows the request's value arriving at
    // the service.
    request.interpolation = kInterpolationBilinear;
    ASSERT_EQ(server->ExecuteGetCoverage10(request), S_OK);
    ASSERT_EQ(service->requests.size(), 1u);
    const fakes::RecordedImageRequest& seen = service->requests[0];
    // The request's bands 1 and 3 arrive as ids 0 and 2.
    EXPECT_EQ(seen.bandIds, (std::vector<LONG>{0, 2}));
    EXPECT_EQ(seen.width, 4);
    EXPECT_EQ(seen.height, 3);
    EXPECT_EQ(seen.interpolation, kInterpolationBilinear);
    EXPECT_EQ(seen.formatName, u"PNG");
    EXPECT_EQ(seen.epsg, 32633);
    EXPECT_DOUBLE_EQ(seen.xmax, 500110);
    EXPECT_TRUE(seen.templateName.empty());
    EXPECT_EQ(seen.method, -1);  // no mosaic rule
    // The service's encoded bytes pass unchanged.
    EXPECT_EQ(Written(), service->encoded);
}

// An image list gives method 5 and no condition. Time and range text give method 0 and a where
// clause, joined with AND when both are present, time first.
TEST_F(ImageGetCoverageTest, TheMosaicRuleNamesImagesTimeAndRange) {
    AttachService(SceneSpec());
    ComPtr<IUnknown> time = CreateHostObject<IUnknown>(CLSID_TimeInstant);
    struct Case {
        std::u16string images;
        bool time;
        std::u16string range;
        LONG method;
        std::u16string where;
    };
    const std::vector<Case> cases = {
        {u"3,5", false, u"", 5, u""},
        {u"", true, u"", 0, u"AcquisitionDate = 1"},
        {u"", false, u"Band = 2", 0, u"Band = 2"},
        {u"", true, u"Band = 2", 0, u"AcquisitionDate = 1 AND Band = 2"},
    };
    for (const Case& c : cases) {
        // The requests pile up in the fake, so the list is cleared to make index 0 this case's
        // request.
        service->requests.clear();
        CoverageRequest request = Request(u"TIFF");
        request.images = c.images;
        // A null selection means no time condition, as in the rows that expect none.
        request.timeSelection = c.time ? time.Get() : nullptr;
        request.rangeText = c.range;
        ASSERT_EQ(server->ExecuteGetCoverage10(request), S_OK);
        ASSERT_EQ(service->requests.size(), 1u);
        EXPECT_EQ(service->requests[0].method, c.method) << Utf16ToUtf8(c.where);
        EXPECT_EQ(service->requests[0].images, c.images);
        EXPECT_EQ(service->requests[0].where, c.where);
    }
}

TEST_F(ImageGetCoverageTest, EachVersionAsksForEncodedImagesOrRawBlocks) {
    AttachService(SceneSpec());
    struct Case {
        const char* version;
        const char16_t* format;
        const char16_t* asked;
    };
    // The asked name "none" marks a raw block, which the server then writes in the requested
    // format itself. An encoded format is passed on in the spelling of the request, as the
    // lower-case jpeg shows.
    const std::vector<Case> cases = {
        {"1.0.0", u"TIFF", u"TIFF"}, {"1.0.0", u"jpeg", u"jpeg"},   {"1.0.0", u"NetCDF", u"none"},
        {"1.1.2", u"PNG", u"PNG"},   {"1.1.2", u"NetCDF", u"none"}, {"2.0.1", u"TIFF", u"TIFF"},
        // A 2.0.1 JPEG is written from the raw pixels, so it is asked as a raw block.
        {"2.0.1", u"JPEG", u"none"}, {"2.0.1", u"BIP", u"none"},    {"2.0.1", u"GML", u"none"},
    };
    for (const Case& c : cases) {
        service->requests.clear();
        // Without this the check for a non-empty answer could pass on the bytes of the previous
        // case.
        m_answer.Truncate(0);
        CoverageRequest request = Request(c.format);
        EXPECT_EQ(Execute(c.version, request), S_OK) << c.version << " " << Utf16ToUtf8(c.format);
        ASSERT_EQ(service->requests.size(), 1u);
        EXPECT_EQ(service->requests[0].formatName, c.asked) << c.version << " " << Utf16ToUtf8(c.format);
        EXPECT_FALSE(Written().empty());
    }
}

TEST_F(ImageGetCoverageTest, ARawBlockBecomesARasterOverTheAreaWithItsNoData) {
    fakes::ImageServiceSpec spec = SceneSpec();
    // One value for each service band, all different, so that a value attached to the wrong band
    // is noticed.
    spec.noData = {255, 254, 253};
    AttachService(spec);
    CoverageRequest request = Request(u"NetCDF", 4, 3);
    // The bands are asked out of order and with a gap: the first one of the answer shows service
    // band 3 and the second shows band 1.
    SetBands(request, {3, 1});
    ASSERT_EQ(server->ExecuteGetCoverage10(request), S_OK);
    GDALDatasetUniquePtr answer = OpenAnswer(Written(), "raw.nc");
    ASSERT_TRUE(answer);
    GDALDatasetUniquePtr bands[2] = {Subdataset(*answer, 1), Subdataset(*answer, 2)};
    ASSERT_TRUE(bands[0] && bands[1]);
    // Band b of pixel p holds 10 x b + p (b counting the rendered bands from 0), with the no-data
    // value of the service band it shows.
    const double noData[2] = {253, 255};
    for (int b = 0; b < 2; ++b) {
        const std::vector<double> values = Pixels(*bands[b], 1);
        ASSERT_EQ(values.size(), 12u);
        // For example, pixel 5 of the second rendered band holds 10 x 1 + 5 = 15. A mix-up of band
        // and pixel order would change the values.
        for (std::size_t p = 0; p < 12; ++p) EXPECT_EQ(values[p], 10.0 * b + static_cast<double>(p));
        int hasNoData = 0;
        EXPECT_EQ(bands[b]->GetRasterBand(1)->GetNoDataValue(&hasNoData), noData[b]);
        EXPECT_TRUE(hasNoData);
        const OGRSpatialReference* reference = bands[b]->GetSpatialRef();
        ASSERT_NE(reference, nullptr);
        EXPECT_TRUE(reference->IsProjected());
        // A central meridian of 15 degrees identifies UTM zone 33 even if the netCDF file does not
        // carry the EPSG code.
        EXPECT_NEAR(reference->GetProjParm(SRS_PP_CENTRAL_MERIDIAN), 15.0, 1e-9);
        std::array<double, 6> transform{};
        bands[b]->GetGeoTransform(transform.data());
        EXPECT_DOUBLE_EQ(transform[0], 500000);
        // The cell size follows from the requested size and not from the native grid: 110 units
        // over 4 columns are 27.5 each.
        EXPECT_DOUBLE_EQ(transform[1], 110.0 / 4);
        EXPECT_DOUBLE_EQ(transform[3], 4000052);
    }
    // The raw pixels sit in a server member while they are written; it has to be cleared
    // afterwards so that no later request sees them.
    EXPECT_EQ(server->m_pixelBuffer, nullptr);
}

TEST_F(ImageGetCoverageTest, TheRawLayoutIsTheCoveragesOwnWhateverTheSharedFieldsHold) {
    AttachService(SceneSpec());
    // What another coverage's description may have left in the shared fields.
    server->m_bandCount = 6;
    // Neither this type nor the count of 6 above fits the scene, which has three byte bands. If
    // the block were laid out by the shared fields, the band count, type and pixel values below
    // would be wrong.
    server->m_pixelType = 10;
    CoverageRequest request = Request(u"NetCDF", 4, 3);
    ASSERT_EQ(server->ExecuteGetCoverage10(request), S_OK);
    GDALDatasetUniquePtr answer = OpenAnswer(Written(), "own.nc");
    ASSERT_TRUE(answer);
    GDALDatasetUniquePtr third = Subdataset(*answer, 3);
    ASSERT_TRUE(third);
    // A fourth band would mean that the planted count had been used.
    EXPECT_FALSE(Subdataset(*answer, 4));
    EXPECT_EQ(third->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    // The third rendered band has index 2, so pixel 7 holds 10 x 2 + 7 = 27.
    EXPECT_EQ(Pixels(*third, 1)[7], 27.0);
}

TEST_F(ImageGetCoverageTest, ElevationFixedPointBecomesFloats) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.bands = 1;
    // The same type that the catalog publishes as 9 for elevation services; here the pixels
    // themselves have to be converted.
    spec.pixelType = 8;
    spec.dataType = kImageDataElevation;
    AttachService(spec);
    CoverageRequest request = Request(u"NetCDF", 2, 2);
    ASSERT_EQ(server->ExecuteGetCoverage10(request), S_OK);
    GDALDatasetUniquePtr answer = OpenAnswer(Written(), "elevation.nc");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetRasterBand(1)->GetRasterDataType(), GDT_Float32);
    // A single band is read from the dataset directly, without subdatasets. Its index is 0, so the
    // pixels are simply 0 to 3, unchanged by the conversion.
    EXPECT_EQ(Pixels(*answer, 1), (std::vector<double>{0, 1, 2, 3}));
}

TEST_F(ImageGetCoverageTest, FailedRendersWriteNothingAndClearTheSourceValue) {
    struct Case {
        Answer answer;
        const char* version;
        const char16_t* format;
    };
    // The three ways to fail are an error from the service, an answer without data and a raw block
    // with too few bytes. The last one is tried only with formats that are asked as raw blocks.
    const std::vector<Case> cases = {
        {Answer::Fail, "1.0.0", u"PNG"},    {Answer::Fail, "1.1.2", u"NetCDF"}, {Answer::Fail, "2.0.1", u"TIFF"},
        {Answer::Empty, "1.0.0", u"PNG"},   {Answer::Empty, "2.0.1", u"TIFF"},  {Answer::Empty, "2.0.1", u"BIP"},
        {Answer::Short, "1.0.0", u"NetCDF"}, {Answer::Short, "1.1.2", u"NetCDF"}, {Answer::Short, "2.0.1", u"BIP"},
    };
    AttachService(SceneSpec());
    for (const Case& c : cases) {
        service->answer = c.answer;
        m_answer.Truncate(0);
        CoverageRequest request = Request(c.format);
        // The value is preset so that clearing it can be seen. The type tag and the matching union
        // member have to be set together.
        request.sourceValue.vt = VT_R8;
        request.sourceValue.dblVal = 3;
        EXPECT_TRUE(FAILED(Execute(c.version, request))) << c.version << " " << Utf16ToUtf8(c.format);
        // The data is checked before anything is written; once bytes are in the writer, the caller
        // could no longer send a proper report instead.
        EXPECT_TRUE(Written().empty()) << c.version << " " << Utf16ToUtf8(c.format);
        EXPECT_EQ(request.sourceValue.vt, VT_EMPTY);
        // A failed render must not leave a half-written file in the output directory either.
        EXPECT_EQ(OutputFileCount(), 0u);
    }
}

TEST_F(ImageGetCoverageTest, SizesThatCannotBeRenderedAreRefusedBeforeTheService) {
    AttachService(SceneSpec());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sizes cover zero, a height below one pixel, a negative width, NaN, a width beyond int32,
    // and a pair whose sides fit on their own but whose product is 10^12 pixels. The last one
    // shows that checking each side separately is not enough.
    const std::vector<std::array<double, 2>> sizes = {{0, 3}, {4, 0.5}, {-4, 3}, {nan, 3}, {1e12, 3}, {1e6, 1e6}};
    for (const auto& size : sizes) {
        CoverageRequest request = Request(u"TIFF", size[0], size[1]);
        EXPECT_TRUE(FAILED(server->ExecuteGetCoverage201(request))) << size[0] << " x " << size[1];
    }
    // The service was not asked once, so the sizes are checked before the request is built.
    EXPECT_TRUE(service->requests.empty());
}

TEST_F(ImageGetCoverageTest, LargeEncodedImagesGoThroughAFileThatIsRemoved) {
    AttachService(SceneSpec());
    // So low a limit sends even the fake's small image through a file.
    server->m_maxInMemoryImageSize = 1;
    CoverageRequest request = Request(u"PNG");
    ASSERT_EQ(server->ExecuteGetCoverage10(request), S_OK);
    EXPECT_EQ(Written(), service->encoded);
    // The file is only a stopover: its bytes are in the answer and it has been deleted.
    EXPECT_EQ(OutputFileCount(), 0u);

    // A file that cannot be written is a failure, not an empty answer.
    m_answer.Truncate(0);
    // The directory does not exist, so the file cannot be created.
    server->m_physicalOutputDir.assign(u"/nonexistent/output");
    CoverageRequest again = Request(u"PNG");
    EXPECT_TRUE(FAILED(server->ExecuteGetCoverage10(again)));
    EXPECT_TRUE(Written().empty());
}

TEST_F(ImageGetCoverageTest, StoredEncodedImagesHoldTheServicesBytes) {
    AttachService(SceneSpec());
    CoverageRequest request = Request(u"PNG");
    // With store set, the image goes to a file that remains, and the response writer stays empty.
    request.store = u"true";
    ASSERT_EQ(server->ExecuteGetCoverage11(request), S_OK);
    EXPECT_TRUE(Written().empty());
    std::string stored;
    // The server records the path of the stored file in this member, which is how the test finds
    // it.
    ASSERT_TRUE(zo::File::ReadAll(server->m_exportFilePath.View(), &stored));
    EXPECT_EQ(stored, service->encoded);
    // Exactly one file: the stored image stays, with no temporary one beside it.
    EXPECT_EQ(OutputFileCount(), 1u);
}

TEST_F(ImageGetCoverageTest, Multipart11AndGml201FrameTheEncodedBytes) {
    AttachService(SceneSpec());
    CoverageRequest request = Request(u"PNG");
    ASSERT_EQ(server->ExecuteGetCoverage11(request), S_OK);
    const std::string multipart = Written();
    EXPECT_NE(multipart.find("Content-Type: image/png"), std::string::npos);
    // The closing boundary follows directly after the image and one line break; anything in
    // between would become part of the image for a reader.
    EXPECT_NE(multipart.find(service->encoded + "\r\n--wcs--\r\n"), std::string::npos);

    m_answer.Truncate(0);
    CoverageRequest gml = Request(u"PNG");
    // The GML body makes the 2.0.1 answer carry a description besides the image, so both are
    // searched for within it.
    gml.gmlBody = "    <gml:description/>\n";
    ASSERT_EQ(server->ExecuteGetCoverage201(gml), S_OK);
    const std::string answer = Written();
    EXPECT_NE(answer.find("<gml:description/>"), std::string::npos);
    EXPECT_NE(answer.find(service->encoded), std::string::npos);
}

TEST_F(ImageGetCoverageTest, JpegIn201IsAStoredFileNamedByItsUrl) {
    AttachService(SceneSpec());
    CoverageRequest request = Request(u"JPEG");
    ASSERT_EQ(server->ExecuteGetCoverage201(request), S_OK);
    const std::string path = Utf16ToUtf8(server->m_exportFilePath.View());
    // Only the file name is compared, because the URL and the physical path have different
    // directories in front of it.
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_NE(Written().find("/" + name), std::string::npos) << Written();
    // The file has to outlive the request, since the client fetches it later by the URL.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ImageGetCoverageTest, TemplateCoveragesRenderThroughTheirTemplate) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.templateCoverages = true;
    spec.templates = {u"Ratio 4/3"};
    spec.templateResults = {{u"Ratio 4/3", {1, 9, {}}}};
    Attach(spec);
    ASSERT_EQ(Build(), S_OK);
    ASSERT_EQ(server->m_coverageCount, 2);

    // The dataset's own coverage is answered from its source.
    CoverageRequest own = Request(u"NetCDF", 4, 3, 1);
    ASSERT_EQ(server->ExecuteGetCoverage10(own), S_OK);
    // No image request was recorded, which proves that the pixels did not come from the rendering
    // service.
    EXPECT_TRUE(service->requests.empty());
    GDALDatasetUniquePtr dataset = OpenAnswer(Written(), "own.nc");
    ASSERT_TRUE(dataset);
    // No bands were chosen, so the answer contains all three of the dataset.
    EXPECT_TRUE(Subdataset(*dataset, 3));

    // The template coverage is the template's result: one float band, by the template's name.
    m_answer.Truncate(0);
    CoverageRequest ratio = Request(u"NetCDF", 4, 3, 2);
    ASSERT_EQ(server->ExecuteGetCoverage10(ratio), S_OK);
    ASSERT_EQ(service->requests.size(), 1u);
    // The service is asked by the original name with its slash and not by the sanitized coverage
    // name, which it would not know.
    EXPECT_EQ(service->requests[0].templateName, u"Ratio 4/3");
    GDALDatasetUniquePtr rendered = OpenAnswer(Written(), "ratio.nc");
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->GetRasterCount(), 1);
    EXPECT_EQ(rendered->GetRasterBand(1)->GetRasterDataType(), GDT_Float32);
    // The template's only band has index 0, so pixel 5 holds 10 x 0 + 5 = 5.
    EXPECT_EQ(Pixels(*rendered, 1)[5], 5.0);
}

TEST_F(ImageGetCoverageTest, BandsAreCheckedAgainstWhatTheCoverageRenders) {
    fakes::ImageServiceSpec spec = SceneSpec();
    spec.templateCoverages = true;
    spec.templates = {u"NDVI"};
    spec.templateResults = {{u"NDVI", {1, 9, {}}}};
    Attach(spec);
    ASSERT_EQ(Build(), S_OK);
    struct Case {
        LONG coverage;
        std::vector<LONG> bands;
        bool refused;
    };
    // The valid numbers run from 1 to the band count of the coverage itself: 3 for the dataset and
    // 1 for the template. Band 2 is thus refused for coverage 2 although the dataset has it, and 0
    // is refused as below the range.
    const std::vector<Case> cases = {{1, {3, 1}, false}, {1, {4}, true}, {2, {1}, false}, {2, {2}, true}, {2, {0}, true}};
    for (const Case& c : cases) {
        // Created anew for each case, so the count below contains only its own problems.
        RecordedProblems problems;
        ComPtr<ILongList> bands = CreateHostObject<ILongList>(CLSID_LongList);
        for (LONG band : c.bands) bands->Add(band);
        // The call returns S_OK even for refused bands; the verdict is in the recorded problems,
        // so a caller must not rely on the HRESULT alone.
        ASSERT_EQ(server->ValidateBands(c.coverage, bands.Get(), problems.Codes(), problems.Locators()), S_OK);
        EXPECT_EQ(problems.Read().size() == 1, c.refused) << c.coverage << " band " << c.bands[0];
    }
}

}  // namespace
