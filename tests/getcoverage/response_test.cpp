// The 1.1.x and 2.0.1 answers: multipart framing read by Python's email package, the stored
// answers and their URLs, the GML part against the OGC schemas and against the image itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <tuple>

#include "coverage_fixture.h"
#include "getcoverage/coverage_request.h"
#include "getcoverage/export_coverage.h"
#include "getcoverage/export_formats.h"
#include "getcoverage/response_coverage.h"
#include "getcoverage/response_framing.h"
#include "getcoverage/response_gml_body.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/geometry/interfaces.h"
#include "host/services/interfaces.h"
#include "multipart_reading.h"
#include "server/catalog_identity.h"
#include "support/scoped_value.h"
#include "util/host_object.h"

namespace {

using gctest::CoverageService;
using gctest::OpenedImage;
using gctest::ReadAll;

class Responses : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new CoverageService(gctest::kCommonRasters); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        for (const auto& file : service->OutputFiles()) std::filesystem::remove(file);
        service->Server().m_requestVersion.Assign(u"1.1.1");
        service->Server().m_supportEOProfile = false;
    }
    static CoverageService* service;
};
CoverageService* Responses::service = nullptr;

// One execute call with its own response stream and request objects.
struct Execution {
    ResponseWriter out = ResponseWriter::Create();
    ComPtr<IEnvelope> area;
    ComPtr<ILongList> bands;
    CoverageRequest request;
    HRESULT hr = E_FAIL;

    Execution(LONG coverage, double xmin, double ymin, double xmax, double ymax, int epsg, double width,
              double height, std::u16string format, std::vector<LONG> bandList = {}) {
        ComPtr<ISpatialReference> reference;
        CreateSpatialReferenceByCode(epsg, reference.Out());
        CreateEnvelope(xmin, ymin, xmax, ymax, reference.Get(), area.Out());
        if (!bandList.empty()) {
            bands = CreateHostObject<ILongList>(CLSID_LongList);
            for (LONG band : bandList) bands->Add(band);
        }
        request.coverageIndex = coverage;
        request.bands = bands.Get();
        request.area = area.Get();
        request.width = width;
        request.height = height;
        request.format = std::move(format);
        request.output = &out;
    }
    std::string Bytes() const { return std::string(out.Contents()); }
};

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Responses, Multipart11CarriesTheManifestAndTheImage) {
    for (const char16_t* format : {u"PNG", u"TIFF"}) {
        SCOPED_TRACE(Utf16ToUtf8(format));
        Execution run(1, 10, 48, 14, 50, 4326, 40, 20, format);
        run.hr = service->Server().ExecuteGetCoverage11(run.request);
        ASSERT_EQ(run.hr, S_OK);
        const std::string body = run.Bytes();
        EXPECT_TRUE(body.ends_with("\r\n--wcs--\r\n"));
        const gctest::MimeMessage message =
            gctest::SplitMultipart(body, std::string(kMultipartContentType11));
        ASSERT_TRUE(message.multipart);
        EXPECT_EQ(message.boundary, "wcs");
        EXPECT_TRUE(message.defects.empty());
        ASSERT_EQ(message.parts.size(), 2u);
        const std::string extension = FormatExtension(format);
        EXPECT_EQ(message.parts[0].headers.at("Content-ID"), "wcs.xml");
        EXPECT_EQ(message.parts[0].headers.at("Content-Type"), "text/xml");
        EXPECT_NE(message.parts[0].payload.find("xlink:href=\"cid:coverage/wcs." + extension + "\""),
                  std::string::npos);
        EXPECT_EQ(message.parts[0].payload.find("xlink:role"), std::string::npos);
        EXPECT_EQ(message.parts[1].headers.at("Content-ID"), "coverage/wcs." + extension);
        EXPECT_EQ(message.parts[1].headers.at("Content-Type"), FormatMimeType(format));
        EXPECT_EQ(message.parts[1].headers.at("Content-Disposition"), "INLINE");
        OpenedImage image(message.parts[1].payload, extension);
        ASSERT_TRUE(image.Get());
        GDALDatasetUniquePtr source(GDALDataset::Open(service->RasterPath(0).c_str(), GDAL_OF_RASTER));
        EXPECT_EQ(gctest::MaxDifference(ReadAll(image.Get()), ReadAll(source.get())), 0);
        if (gctest::SchemasAvailable()) {
            // The manifest writer puts Reference in the wcs namespace where the schema wants
            // ows:Reference (reported to its owner); nothing else may fail.
            const auto verdict = gctest::ValidateAgainstSchema(message.parts[0].payload, "wcs/1.1/wcsAll.xsd");
            EXPECT_TRUE(gctest::ValidExceptFor(verdict, {"{http://www.opengis.net/wcs/1.1}Reference"}))
                << verdict.message;
        }
    }
    EXPECT_TRUE(service->OutputFiles().empty());
}

// The framing of both versions around data that ends in line-end bytes, as a MIME reader splits
// it: the XML part keeps its own text, the data part its bytes, a final CR included.
TEST(MultipartFraming, PartsReadBackByteForByte) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<Coverages/>\n";
    for (const std::string& data : {std::string("II*\0\x01\x0d", 6), std::string("ab\r\n"),
                                   std::string("ab\n"), std::string("\r")}) {
        SCOPED_TRACE(testing::PrintToString(data));
        const std::string body11 = ManifestPartHead11() + xml + CoveragePartHead11("tif", "image/tiff") + data +
                                   std::string(kMultipartClose);
        const GmlFraming201 framing{false, false};
        const std::string start201 = GmlPartStart201(framing, "c");
        const std::string body201 =
            start201 + DataPartStart201(framing, "c.tif", "image/tiff") + data + GmlPartEnd201(framing);
        const std::string gml201 = start201.substr(start201.find('<')) + RootEndTag201(false);
        for (const auto& [body, contentType, firstPart] :
             {std::tuple{body11, std::string(kMultipartContentType11), xml},
              std::tuple{body201, std::string(kMultipartContentType201), gml201}}) {
            const gctest::MimeMessage message = gctest::SplitMultipart(body, contentType);
            ASSERT_TRUE(message.multipart);
            EXPECT_TRUE(message.defects.empty());
            ASSERT_EQ(message.parts.size(), 2u);
            EXPECT_EQ(message.parts[0].payload, firstPart);
            EXPECT_EQ(message.parts[1].payload, data);
        }
    }
}

// A service object whose request environment names the URL the request came to.
class RequestEnvironment final : public ComObject<IServerObject, IServerEnvironment> {
public:
    explicit RequestEnvironment(std::u16string_view contextUrl)
        : m_properties(CreateHostObject<IPropertySet>(CLSID_PropertySet)) {
        zo::BString name(u"RequestContextURL");
        zo::Variant value(contextUrl);
        m_properties->SetProperty(name.Get(), *value.Get());
    }
    HRESULT get_ConfigurationName(BSTR* name) override { return zo::BString(u"svc").CopyTo(name); }
    HRESULT get_TypeName(BSTR* name) override { return zo::BString(u"MapServer").CopyTo(name); }
    HRESULT get_Properties(IPropertySet** properties) override { return m_properties.CopyTo(properties); }

private:
    ComPtr<IPropertySet> m_properties;
};

TEST_F(Responses, Stored11KeepsTheFileAndNamesItsUrl) {
    Execution run(1, 10, 48, 14, 50, 4326, 40, 20, u"TIFF");
    run.request.store = u"true";
    ASSERT_EQ(service->Server().ExecuteGetCoverage11(run.request), S_OK);
    EXPECT_TRUE(run.Bytes().empty());
    const auto files = service->OutputFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("_qmx_"));
    EXPECT_TRUE(name.ends_with(".tif"));
    EXPECT_EQ(Utf16ToUtf8(ExportFileUrl(service->Server())), "http://example.org/output/svc/" + name);
    OpenedImage image(FileText(files[0]), "tif");
    ASSERT_TRUE(image.Get());
    EXPECT_EQ(image->GetRasterXSize(), 40);

    // A relative virtual directory without a request context stays relative; with one, the
    // context URL comes in front.
    WCSBaseServer& server = service->Server();
    wcstest::ScopedValue relative(server.m_virtualOutputDir, u"/output/svc");
    EXPECT_EQ(Utf16ToUtf8(ExportFileUrl(server)), "/output/svc/" + name);
    wcstest::ScopedValue context(server.m_serverObject,
                                 MakeComInterface<IServerObject, RequestEnvironment>(u"https://maps.example.org:8443"));
    EXPECT_EQ(Utf16ToUtf8(ExportFileUrl(server)), "https://maps.example.org:8443/output/svc/" + name);
}

TEST_F(Responses, StoredResultsStayWithinTheQuota) {
    WCSBaseServer& server = service->Server();
    auto store = [&] {
        Execution run(1, 10, 48, 14, 50, 4326, 40, 20, u"TIFF");
        run.request.store = u"true";
        return server.ExecuteGetCoverage11(run.request);
    };
    ASSERT_EQ(store(), S_OK);
    const auto first = service->OutputFiles();
    ASSERT_EQ(first.size(), 1u);
    const std::uintmax_t size = std::filesystem::file_size(first[0]);
    std::filesystem::last_write_time(first[0], std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

    // Room for two: the third result removes the oldest.
    wcstest::ScopedValue quota(server.m_maxStoredOutputBytes);
    server.m_maxStoredOutputBytes = 2 * size + size / 2;
    ASSERT_EQ(store(), S_OK);
    ASSERT_EQ(store(), S_OK);
    auto files = service->OutputFiles();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(std::count(files.begin(), files.end(), first[0]), 0);

    // A result larger than the whole quota fails and removes nothing.
    server.m_maxStoredOutputBytes = size - 1;
    EXPECT_TRUE(FAILED(store()));
    auto after = service->OutputFiles();
    std::sort(files.begin(), files.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, files);
    for (const auto& file : service->OutputFiles()) EXPECT_FALSE(file.string().ends_with(".part")) << file;
}

TEST_F(Responses, LargeImagesGoThroughAFileThatIsRemoved) {
    WCSBaseServer& server = service->Server();
    Execution run(1, 10, 48, 14, 50, 4326, 40, 20, u"TIFF");
    {
        wcstest::ScopedValue small(server.m_maxInMemoryImageSize, 100);
        ASSERT_EQ(server.ExecuteGetCoverage10(run.request), S_OK);
    }
    OpenedImage image(run.Bytes(), "tif");
    ASSERT_TRUE(image.Get());
    GDALDatasetUniquePtr source(GDALDataset::Open(service->RasterPath(0).c_str(), GDAL_OF_RASTER));
    EXPECT_EQ(gctest::MaxDifference(ReadAll(image.Get()), ReadAll(source.get())), 0);
    EXPECT_TRUE(service->OutputFiles().empty());

    // While it is written, the file has a partial name, which is never served.
    ASSERT_EQ(NewExportFilePath(server, u"nc"), S_OK);
    const std::string name = std::filesystem::path(Utf16ToUtf8(server.m_exportFilePath.View())).filename().string();
    EXPECT_TRUE(name.starts_with("_qmx_") && name.ends_with(".nc.part")) << name;
    std::filesystem::remove(Utf16ToUtf8(server.m_exportFilePath.View()));
}

TEST_F(Responses, FailedExportsLeaveNoFile) {
    // JPEG cannot hold UInt16: in memory, through a file, and stored.
    WCSBaseServer& server = service->Server();
    for (LONG limit : {25000000, 10}) {
        wcstest::ScopedValue inMemory(server.m_maxInMemoryImageSize, limit);
        Execution run(2, 500000, 4000000, 500300, 4000300, 32631, 30, 30, u"JPEG");
        EXPECT_TRUE(FAILED(server.ExecuteGetCoverage10(run.request)));
    }
    Execution stored(2, 500000, 4000000, 500300, 4000300, 32631, 30, 30, u"JPEG");
    stored.request.store = u"True";
    EXPECT_TRUE(FAILED(server.ExecuteGetCoverage11(stored.request)));
    Execution unknown(1, 10, 48, 14, 50, 4326, 40, 20, u"GIF");
    EXPECT_TRUE(FAILED(server.ExecuteGetCoverage10(unknown.request)));
    EXPECT_TRUE(unknown.Bytes().empty());
    Execution outOfRange(7, 10, 48, 14, 50, 4326, 40, 20, u"TIFF");
    EXPECT_EQ(server.ExecuteGetCoverage10(outOfRange.request), E_INVALIDARG);
    EXPECT_TRUE(service->OutputFiles().empty());
}

// The description of an export of cols x rows cells over the box, as the 2.0.1 parsers build it.
std::string GmlBodyFor(CoverageService& svc, LONG coverage, double xmin, double ymin, double xmax, double ymax,
                       int epsg, int cols, int rows, const std::u16string& format, int bandCount) {
    const bool latitudeFirst = XmlUtils::GmlSwapAxis(epsg);
    GmlCoverageBody body;
    body.coverageId = Utf16ToUtf8(AnswerCoverageId(svc.Server(), coverage));
    body.epsgCode = epsg;
    body.grid = latitudeFirst
                    ? MakeExportGrid(xmin, ymin, xmax, ymax, cols, rows, true, {"Lat", "Long"}, {"deg", "deg"})
                    : MakeExportGrid(xmin, ymin, xmax, ymax, cols, rows, false, {"E", "N"}, {"m", "m"});
    body.inlineData = IsInlineGmlFormat(format);
    body.extension = FormatExtension(format);
    body.mimeType = FormatMimeType(format);
    for (int b = 1; b <= bandCount; ++b) body.fields.push_back({u"band_" + AsciiToUtf16(std::to_string(b)), u"", {}});
    body.intervalText = "0 255";
    return BuildGmlCoverageBody(body);
}

TEST_F(Responses, Gml201MultipartDescribesTheExportedGrid) {
    struct Case {
        LONG coverage;
        double xmin, ymin, xmax, ymax;
        int epsg, cols, rows;
    };
    const Case cases[] = {
        {1, 11, 48.5, 12.5, 49.5, 4326, 15, 10},
        {1, 10, 48, 14, 50, 4326, 20, 10},  // scaled to half the cells
        {2, 500050, 4000100, 500250, 4000200, 32631, 20, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coverage);
        Execution run(c.coverage, c.xmin, c.ymin, c.xmax, c.ymax, c.epsg, c.cols, c.rows, u"TIFF");
        run.request.gmlBody = GmlBodyFor(*service, c.coverage, c.xmin, c.ymin, c.xmax, c.ymax, c.epsg, c.cols,
                                         c.rows, u"TIFF", 1);
        ASSERT_EQ(service->Server().ExecuteGetCoverage201(run.request), S_OK);
        const gctest::MimeMessage message =
            gctest::SplitMultipart(run.Bytes(), ContentType201(u"TIFF"));
        ASSERT_TRUE(message.multipart);
        ASSERT_EQ(message.parts.size(), 2u);
        EXPECT_TRUE(message.defects.empty());
        EXPECT_EQ(message.parts[0].headers.at("Content-ID"), "GML-Part");
        const std::string id = std::to_string(c.coverage);
        EXPECT_EQ(message.parts[1].headers.at("Content-ID"), id + ".tif");
        EXPECT_EQ(message.parts[1].headers.at("Content-Disposition"), "inline");
        const std::string& gml = message.parts[0].payload;
        EXPECT_NE(gml.find("gml:id=\"_" + id + "\""), std::string::npos);
        EXPECT_NE(gml.find("<gml:fileReference>cid:" + id + ".tif</gml:fileReference>"), std::string::npos);
        if (gctest::SchemasAvailable()) {
            const auto verdict = gctest::ValidateAgainstSchema(gml, "gmlcov/1.0/gmlcovAll.xsd");
            EXPECT_TRUE(verdict.valid) << verdict.message;
        }
        // The grid the GML part names is the grid of the image.
        OpenedImage image(message.parts[1].payload, "tif");
        ASSERT_TRUE(image.Get());
        EXPECT_EQ(image->GetRasterXSize(), c.cols);
        EXPECT_EQ(image->GetRasterYSize(), c.rows);
        double gt[6];
        image->GetGeoTransform(gt);
        const GmlGridGeometry grid =
            MakeExportGrid(c.xmin, c.ymin, c.xmax, c.ymax, c.cols, c.rows, XmlUtils::GmlSwapAxis(c.epsg), {}, {});
        const bool latFirst = XmlUtils::GmlSwapAxis(c.epsg);
        const double originX = latFirst ? grid.origin[1] : grid.origin[0];
        const double originY = latFirst ? grid.origin[0] : grid.origin[1];
        EXPECT_NEAR(gt[0] + gt[1] / 2, originX, 1e-9);
        EXPECT_NEAR(gt[3] + gt[5] / 2, originY, 1e-9);
        EXPECT_NEAR(gt[1], (c.xmax - c.xmin) / c.cols, 1e-12);
        EXPECT_NEAR(gt[5], -(c.ymax - c.ymin) / c.rows, 1e-12);
    }
}

TEST_F(Responses, Bip201IsOneGmlDocumentWithTheValues) {
    // Two cells of the three-band coverage: columns 0 and 1 of row 0.
    Execution run(3, 0, 9.5, 1, 10, 4326, 2, 1, u"BIP");
    run.request.gmlBody = GmlBodyFor(*service, 3, 0, 9.5, 1, 10, 4326, 2, 1, u"BIP", 3);
    ASSERT_EQ(service->Server().ExecuteGetCoverage201(run.request), S_OK);
    const std::string body = run.Bytes();
    EXPECT_TRUE(body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gmlcov:RectifiedGridCoverage"));
    std::string expected;
    for (int col = 0; col < 2; ++col)
        expected += std::to_string(static_cast<int>(gctest::PatternValue(1, 0, col))) + "," +
                    std::to_string(static_cast<int>(gctest::PatternValue(2, 0, col))) + "," +
                    std::to_string(static_cast<int>(gctest::PatternValue(3, 0, col))) + " ";
    EXPECT_NE(body.find("<gml:tupleList>\n" + expected + "\n      </gml:tupleList>"), std::string::npos) << body;
    EXPECT_TRUE(body.ends_with("</gmlcov:RectifiedGridCoverage>\n"));
    EXPECT_EQ(body.find("--wcs"), std::string::npos);
}

TEST_F(Responses, Jpeg201NamesTheStoredFile) {
    Execution run(1, 10, 48, 14, 50, 4326, 40, 20, u"JPEG");
    run.request.gmlBody = GmlBodyFor(*service, 1, 10, 48, 14, 50, 4326, 40, 20, u"JPEG", 1);
    ASSERT_EQ(service->Server().ExecuteGetCoverage201(run.request), S_OK);
    const auto files = service->OutputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().ends_with(".jpg"));
    EXPECT_NE(run.Bytes().find("<gml:tupleList>\nhttp://example.org/output/svc/" + files[0].filename().string() +
                               "\n      </gml:tupleList>"),
              std::string::npos);
}

TEST_F(Responses, EoProfileRoot) {
    service->Server().m_supportEOProfile = true;
    Execution run(1, 10, 48, 14, 50, 4326, 40, 20, u"PNG");
    run.request.gmlBody = GmlBodyFor(*service, 1, 10, 48, 14, 50, 4326, 40, 20, u"PNG", 1);
    ASSERT_EQ(service->Server().ExecuteGetCoverage201(run.request), S_OK);
    const std::string body = run.Bytes();
    EXPECT_NE(body.find("<wcseo:RectifiedDataset xmlns:xsi="), std::string::npos);
    EXPECT_NE(body.find("</gmlcov:rangeType>\n"), std::string::npos);
    EXPECT_NE(body.find("</wcseo:RectifiedDataset>\n\r\n--wcs\r\nContent-Type: image/png\r\n"), std::string::npos);
    const gctest::MimeMessage message = gctest::SplitMultipart(body, ContentType201(u"PNG"));
    ASSERT_EQ(message.parts.size(), 2u);
    if (gctest::SchemasAvailable()) {
        // A service without time gives an empty eop:EarthObservation (a known deviation).
        const auto verdict = gctest::ValidateAgainstSchema(message.parts[0].payload, "local/wcs20-all.xsd");
        EXPECT_TRUE(gctest::ValidExceptFor(verdict, {"{http://www.opengis.net/eop/2.0}EarthObservation"}))
            << verdict.message;
    }
}

TEST_F(Responses, GmlCoverage201PutsTheRangeSetBeforeTheRangeType) {
    for (bool eo : {false, true}) {
        SCOPED_TRACE(eo ? "EO profile" : "plain");
        wcstest::ScopedValue profile(service->Server().m_supportEOProfile, eo);
        Execution run(3, 0, 9.5, 1, 10, 4326, 2, 1, u"GML");
        run.request.gmlBody = GmlBodyFor(*service, 3, 0, 9.5, 1, 10, 4326, 2, 1, u"GML", 3);
        ASSERT_EQ(service->Server().ExecuteGetCoverage201(run.request), S_OK);
        const std::string body = run.Bytes();
        const std::string root = eo ? "wcseo:RectifiedDataset" : "gmlcov:RectifiedGridCoverage";
        EXPECT_TRUE(body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " "));
        const std::size_t domainEnd = body.find("</gml:domainSet>");
        const std::size_t rangeSet = body.find("  <gml:rangeSet>\n    <gml:DataBlock>");
        const std::size_t rangeType = body.find("<gmlcov:rangeType>");
        EXPECT_LT(domainEnd, rangeSet);
        EXPECT_LT(rangeSet, rangeType);
        EXPECT_EQ(body.find("<gml:File>"), std::string::npos);
        if (eo) {
            EXPECT_LT(rangeType, body.find("<gmlcov:metadata>"));
        }
        EXPECT_TRUE(body.ends_with("</" + root + ">\n"));
        if (gctest::SchemasAvailable()) {
            const auto verdict = gctest::ValidateAgainstSchema(body, eo ? "local/wcs20-all.xsd" : "gmlcov/1.0/gmlcovAll.xsd");
            EXPECT_TRUE(gctest::ValidExceptFor(verdict, {"{http://www.opengis.net/eop/2.0}EarthObservation"}))
                << verdict.message;
        }
    }
}

}  // namespace
