// The general end of GetData over a real catalog: the netCDF attachment property of a 1.0.0
// GetCoverage and the 404 property after a report.

#include <gtest/gtest.h>

#include <string>

#include <gdal_priv.h>

#include "host/com/utf.h"
#include "map_service_fakes.h"
#include "raster_fixtures.h"
#include "sources/wcs_server.h"
#include "support/test_env.h"

namespace {

// Runs whole GetCoverage queries against a WCSServer and checks what accompanies the payload: the
// properties string, the content type and the byte count. SetUp writes a GeoTIFF and a netCDF copy
// of it, puts both as layers on a fake map, and attaches and activates the server. Get then sends
// one query through GetDataWithProperties, copies the COM outputs into an Answer and frees them,
// so the tests handle plain values.
struct Answer {
    HRESULT result;
    std::string contentType;
    std::u16string properties;
    ULONG bytes;
    std::string body;
};

class GetDataEndTest : public testing::Test {
protected:
    void SetUp() override {
        RasterSpec spec;
        spec.type = GDT_Int16;
        std::filesystem::path tif = WriteRaster(m_dir / "dem.tif", spec);
        ComPtr<ILayer> layer = fakes::AsLayer(MakeComObject<fakes::RasterLayer>(u"dem", u"heights", OpenRaster(tif)));
        // A netCDF source, which the service can deliver as NetCDF.
        GDALDatasetUniquePtr source(GDALDataset::Open(tif.string().c_str(), GDAL_OF_RASTER));
        GDALDriver* netcdf = GetGDALDriverManager()->GetDriverByName("netCDF");
        // A GDAL build without the netCDF driver stops here, before CreateCopy would be called
        // through a null pointer.
        ASSERT_NE(netcdf, nullptr);
        std::filesystem::path nc = m_dir / "cube.nc";
        // The temporary owner is destroyed at the end of this statement. That closes the copy and
        // flushes it to disk, so that OpenRaster below reads a complete file.
        GDALDatasetUniquePtr(netcdf->CreateCopy(nc.string().c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
        ComPtr<ILayer> cube = fakes::AsLayer(MakeComObject<fakes::RasterLayer>(u"cube", u"", OpenRaster(nc)));
        ComPtr<ISpatialReference> reference;
        CreateSpatialReferenceByCode(4326, reference.Out());
        // The layer order matters: cube comes second, and the netCDF test reads its formats at
        // index 1.
        ComPtr<IMap> map = MakeComObject<fakes::Map>(u"map", reference, std::vector{layer, cube}).As<IMap>();
        ComPtr<IServerObject> service = fakes::AsServerObject(MakeComObject<fakes::MapServer>(u"Layers", map));
        server->Attach(MakeComObject<fakes::ServerObjectHelper>(service).As<IServerObjectHelper>().Get());
        server->Activate();
    }
    Answer Get(std::u16string_view query) {
        BSTR contentType = nullptr;
        SAFEARRAY* response = nullptr;
        BSTR properties = nullptr;
        // A string view need not end in a null character, so the query is copied into a string
        // whose c_str() does.
        std::u16string text(query);
        Answer answer{server->GetDataWithProperties(text.c_str(), &contentType, &response, &properties), "", u"", 0, ""};
        answer.contentType = Utf16ToUtf8(BstrView(contentType));
        answer.properties = BstrView(properties);
        answer.bytes = response ? SafeArrayCount(response) : 0;
        if (response != nullptr) {
            void* data = nullptr;
            // The array stays locked while its bytes are copied; it has to be unlocked before
            // SafeArrayDestroy, which refuses a locked array.
            SafeArrayAccessData(response, &data);
            answer.body.assign(static_cast<const char*>(data), answer.bytes);
            SafeArrayUnaccessData(response);
        }
        // The caller owns the three outputs, and by now their contents have been copied into the
        // answer.
        SafeArrayDestroy(response);
        SysFreeString(contentType);
        SysFreeString(properties);
        return answer;
    }

    std::filesystem::path m_dir = wcstest::MakeTempDir("getdata");
    ComPtr<WCSServer> server = MakeComObject<WCSServer>();
};

TEST_F(GetDataEndTest, NetCdfCoverage10IsAnAttachment) {
    Answer answer = Get(u"service=WCS&version=1.0.0&request=GetCoverage&coverage=cube&crs=EPSG:4326"
                        u"&bbox=10,45,20,50&width=20&height=10&format=NetCDF");
    ASSERT_EQ(answer.result, S_OK);
    ASSERT_EQ(server->m_coverageFormats.Count(), 2);
    EXPECT_EQ(BstrView(server->m_coverageFormats[1]), u"GeoTIFF;HDF;JPEG2000;NetCDF");
    // On a mismatch the body is printed as well, since a report in it would explain a missing
    // attachment header.
    EXPECT_EQ(answer.properties, u"{\"Content-Disposition\": \"inline; filename=wcsserver.nc\"}") << answer.body;
    EXPECT_GT(answer.bytes, 0u);
}

TEST_F(GetDataEndTest, OtherFormatsHaveNoProperties) {
    Answer answer = Get(u"service=WCS&version=1.0.0&request=GetCoverage&coverage=dem&crs=EPSG:4326"
                        u"&bbox=10,45,20,50&width=20&height=10&format=GeoTIFF");
    ASSERT_EQ(answer.result, S_OK);
    // GeoTIFF gets an empty properties string, not an empty JSON object.
    EXPECT_EQ(answer.properties, u"");
    EXPECT_EQ(answer.contentType, "image/tiff");
    EXPECT_GT(answer.bytes, 0u);
}

TEST_F(GetDataEndTest, UnknownCoverageIsReportedWith404) {
    Answer answer = Get(u"service=WCS&version=1.0.0&request=GetCoverage&coverage=nothing&crs=EPSG:4326"
                        u"&bbox=10,45,20,50&width=20&height=10&format=NetCDF");
    // The call itself succeeds: the failure travels as a report in the body, and the properties
    // carry the HTTP status. Although NetCDF was asked for, the 404 takes the place of the
    // Content-Disposition entry.
    EXPECT_EQ(answer.result, S_OK);
    EXPECT_EQ(answer.properties, u"{\"httpResponseCode\":404}");
    EXPECT_EQ(answer.contentType, "application/vnd.ogc.se_xml");
}

}  // namespace
