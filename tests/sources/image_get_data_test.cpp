// Whole requests to a WCSImageServer in service mode over a fake image service: the parsers of
// every version reach the coverage without a source through its grid, and bad input ends in the
// version's report.

#include <string>
#include <vector>

#include "image_server_fixture.h"

namespace {

// Sends complete query strings to a WCSImageServer and checks both the reply and the image
// requests that reached the fake service. SetUp only attaches the service; the first request with
// a valid view builds the catalog. Get copies the COM outputs into a Reply and frees them. The
// fake records each render request, so a test can tell a query that was refused early from one
// that was rendered.
struct Reply {
    HRESULT result;
    std::string contentType;
    std::u16string properties;
    std::string body;
};

class ImageGetDataTest : public ImageServerTest {
protected:
    void SetUp() override {
        fakes::ImageServiceSpec spec = SceneSpec();
        // A plain name that can be written into the queries as the coverage identifier.
        spec.name = u"scene";
        spec.views = {u"natural"};
        Attach(spec);
    }
    Reply Get(std::u16string_view query) {
        BSTR contentType = nullptr;
        SAFEARRAY* response = nullptr;
        BSTR properties = nullptr;
        std::u16string text(query);
        Reply reply{server->GetDataWithProperties(text.c_str(), &contentType, &response, &properties), "", u"", ""};
        reply.contentType = Utf16ToUtf8(BstrView(contentType));
        reply.properties = BstrView(properties);
        // The bytes are read straight from the array's data pointer, which is valid only until
        // SafeArrayDestroy below.
        if (response != nullptr)
            reply.body.assign(static_cast<const char*>(response->pvData), SafeArrayCount(response));
        SafeArrayDestroy(response);
        SysFreeString(contentType);
        SysFreeString(properties);
        return reply;
    }
};

TEST_F(ImageGetDataTest, EveryVersionRendersTheServiceCoverage) {
    struct Case {
        const char16_t* query;
        LONG width, height;
        const char* contentType;
    };
    // The arithmetic for a cell of 10: the 1.0.0 box spans edges, 110 / 10 = 11 by 60 / 10 = 6.
    // The 1.1.2 box spans centres, so one cell is added: 100 / 10 + 1 = 11 by 50 / 10 + 1 = 6. In
    // the last query the factor divides the resolution: 5.5 / 0.5 = 11 columns, and the
    // unsubsetted 6 rows become 6 / 0.5 = 12.
    const std::vector<Case> cases = {
        {u"service=WCS&version=1.0.0&request=GetCoverage&coverage=scene&crs=EPSG:32633"
         u"&bbox=500000,3999992,500110,4000052&width=11&height=6&format=PNG&viewID=natural",
         11, 6, "image/png"},
        {u"service=WCS&version=1.1.2&request=GetCoverage&identifier=scene&format=image/png"
         u"&boundingbox=500005,3999997,500105,4000047,urn:ogc:def:crs:EPSG::32633&viewID=natural",
         11, 6, "multipart/related"},
        // The 1.1.x box names the centres of the outer cells; without subsets and scaling, 2.0.1
        // renders the coverage's own grid, and a subset of 5.5 cells at a scale factor of 0.5 11.
        {u"service=WCS&version=2.0.1&request=GetCoverage&coverageId=scene&format=image/png&viewID=natural",
         11, 6, "multipart/related"},
        {u"service=WCS&version=2.0.1&request=GetCoverage&coverageId=scene&format=image/png&viewID=natural"
         u"&subset=x(500000,500055)&scalefactor=0.5",
         11, 12, "multipart/related"},
    };
    for (const Case& c : cases) {
        // The fake keeps adding to this list, so it is emptied to make the count of 1 below refer
        // to this query.
        service->requests.clear();
        const Reply reply = Get(c.query);
        EXPECT_EQ(reply.result, S_OK) << Utf16ToUtf8(c.query) << "\n" << reply.body;
        // An assertion that ends the test, because the next lines index the first request.
        ASSERT_EQ(service->requests.size(), 1u) << Utf16ToUtf8(c.query) << "\n" << reply.body;
        EXPECT_EQ(service->requests[0].width, c.width) << Utf16ToUtf8(c.query);
        EXPECT_EQ(service->requests[0].height, c.height) << Utf16ToUtf8(c.query);
        // rfind with position 0 tests for a prefix; the multipart type may be followed by
        // parameters such as its boundary.
        EXPECT_EQ(reply.contentType.rfind(c.contentType, 0), 0u) << reply.contentType;
        // A search instead of an equality test, since the multipart answers wrap the image in
        // headers and boundaries.
        EXPECT_NE(reply.body.find(service->encoded), std::string::npos);
    }
}

TEST_F(ImageGetDataTest, BadInputEndsInAReportAndRendersNothing) {
    // The scene has three bands, so 4 is the first number out of range, both as a 1.0.0 band and
    // as a 2.0.1 band name.
    const std::vector<const char16_t*> queries = {
        // sizes of 0 and 10^12
        u"service=WCS&version=1.0.0&request=GetCoverage&coverage=scene&crs=EPSG:32633"
        u"&bbox=500000,3999992,500110,4000052&width=0&height=6&format=PNG&viewID=natural",
        u"service=WCS&version=1.0.0&request=GetCoverage&coverage=scene&crs=EPSG:32633"
        u"&bbox=500000,3999992,500110,4000052&width=1000000000000&height=6&format=PNG&viewID=natural",
        u"service=WCS&version=2.0.1&request=GetCoverage&coverageId=scene&format=image/png&viewID=natural"
        u"&scalesize=x(1000000000000),y(6)",
        u"service=WCS&version=2.0.1&request=GetCoverage&coverageId=scene&format=image/png&viewID=natural"
        u"&scalesize=x(0),y(6)",
        // bands out of range
        u"service=WCS&version=1.0.0&request=GetCoverage&coverage=scene&crs=EPSG:32633"
        u"&bbox=500000,3999992,500110,4000052&width=11&height=6&format=PNG&band=4&viewID=natural",
        u"service=WCS&version=2.0.1&request=GetCoverage&coverageId=scene&format=image/png&viewID=natural"
        u"&rangesubset=Band_4",
    };
    for (const char16_t* query : queries) {
        const Reply reply = Get(query);
        EXPECT_EQ(reply.properties, u"{\"httpResponseCode\":404}") << Utf16ToUtf8(query) << "\n" << reply.body;
        // The report formats differ between versions, but each contains this word in an element
        // name.
        EXPECT_NE(reply.body.find("Exception"), std::string::npos) << Utf16ToUtf8(query);
    }
    // Checked after the loop, so it covers all the queries: a bad size or band is caught before
    // the service is asked.
    EXPECT_TRUE(service->requests.empty());
}

TEST_F(ImageGetDataTest, AFailedRenderIsOneReportWithoutFraming) {
    // The request itself is valid; only the rendering fails, at a point where the answer might
    // already have been started.
    service->answer = fakes::ImageService::Answer::Fail;
    const Reply reply = Get(u"service=WCS&version=2.0.1&request=GetCoverage&coverageId=scene&format=image/png"
                            u"&viewID=natural");
    EXPECT_EQ(reply.properties, u"{\"httpResponseCode\":404}");
    // The multipart boundary must not appear: nothing of the framing may be written before the
    // render has succeeded, or the report would end up inside a broken multipart body.
    EXPECT_EQ(reply.body.find("--wcs"), std::string::npos) << reply.body;
    // The XML declaration at position 0 shows that the report is the whole body and not an
    // appendix to partial output.
    EXPECT_EQ(reply.body.rfind("<?xml", 0), 0u) << reply.body;
}

TEST_F(ImageGetDataTest, AnUnknownViewEndsTheRequest) {
    const Reply reply = Get(u"service=WCS&version=1.0.0&request=GetCapabilities&viewID=other");
    // An unknown view fails the call with its HRESULT instead of producing a report with a 404
    // property, because the catalog is refused before the request is answered.
    EXPECT_EQ(reply.result, E_INVALIDARG);
    EXPECT_EQ(server->m_coverageCount, 0);
    // The refusal does not stick: the same server builds its catalog for the next valid view.
    EXPECT_EQ(Get(u"service=WCS&version=1.0.0&request=GetCapabilities&viewID=natural").result, S_OK);
    EXPECT_EQ(server->m_coverageCount, 1);
}

}  // namespace
