// MaxXmlAnswerMB: an XML answer longer than the limit is replaced by the version's report, by KVP
// and XML alike; answers within it and binary images are not touched.
#include <gtest/gtest.h>

#include <string>

#include "server/response_writer.h"
#include "support/docs_service.h"

namespace wcstest {
namespace {

std::string Repeated(const std::string& item, const std::string& separator, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? separator : "") + item;
    return text;
}

class AnswerSizeLimit : public testing::Test {
  protected:
    void SetUp() override {
        service.AddRasters({{.name = "dem", .description = "Heights", .width = 700, .height = 700, .cellX = 0.001, .cellY = 0.001}});
    }
    // One MiB; 2,000 identifiers may be named.
    DocsService service{{{u"Name", u"limit"}, {u"MaxXmlAnswerMB", u"1"}, {u"MaxDescribeIdentifiers", u"2000"}},
                        "limit"};
};

TEST_F(AnswerSizeLimit, AnAnswerPastTheLimitBecomesTheVersionsReport) {
    const std::string gml201 = "service=WCS&version=2.0.1&request=GetCoverage&coverageId=dem&format=application/gml%2Bxml";
    struct Case {
        std::string within, beyond, report;
    };
    const Case cases[] = {
        {"service=WCS&version=1.0.0&request=DescribeCoverage&coverage=" + Repeated("dem", ",", 2),
         "service=WCS&version=1.0.0&request=DescribeCoverage&coverage=" + Repeated("dem", ",", 2000),
         "code=\"NoApplicableCode\""},
        {"<DescribeCoverage service=\"WCS\" version=\"1.1.1\" xmlns=\"http://www.opengis.net/wcs/1.1\">" +
             Repeated("<Identifier>dem</Identifier>", "", 2) + "</DescribeCoverage>",
         "<DescribeCoverage service=\"WCS\" version=\"1.1.1\" xmlns=\"http://www.opengis.net/wcs/1.1\">" +
             Repeated("<Identifier>dem</Identifier>", "", 2000) + "</DescribeCoverage>",
         "exceptionCode=\"NoApplicableCode\""},
        // The pixels as text: 490,000 values.
        {gml201 + "&subset=x(10,10.1)&subset=y(49.9,50)", gml201, "exceptionCode=\"NoApplicableCode\""},
    };
    for (const Case& c : cases) {
        const Response within = service.Ask(c.within);
        EXPECT_EQ(within.hr, S_OK);
        EXPECT_EQ(within.body.find("NoApplicableCode"), std::string::npos) << c.within.substr(0, 200);
        EXPECT_NE(within.contentType, "application/vnd.ogc.se_xml") << within.body.substr(0, 400);

        const Response beyond = service.Ask(c.beyond);
        EXPECT_EQ(beyond.hr, S_OK);
        EXPECT_EQ(beyond.contentType, "application/vnd.ogc.se_xml") << c.beyond.substr(0, 200);
        EXPECT_NE(beyond.body.find(c.report), std::string::npos) << beyond.body.substr(0, 400);
        EXPECT_NE(beyond.body.find("MaxXmlAnswerMB"), std::string::npos);
        EXPECT_LT(beyond.body.size(), 2000u);
        EXPECT_NE(beyond.properties.find("404"), std::string::npos) << beyond.properties;
    }
}

TEST_F(AnswerSizeLimit, ImagesAreBoundByTheExportLimitInstead) {
    const Response image =
        service.Ask(std::string("service=WCS&version=2.0.1&request=GetCoverage&coverageId=dem&format=image/tiff"));
    EXPECT_EQ(image.hr, S_OK);
    EXPECT_EQ(image.contentType.rfind("multipart/related", 0), 0u) << image.contentType;
    EXPECT_GT(image.body.size(), 490000u);
}

// The limit holds to the byte however a document is written: in small pieces, in one large
// block, or partly through the stream itself.
TEST(ResponseWriterLimit, StopsAtTheLimitWhateverThePieces) {
    constexpr std::uint64_t kLimit = 200 * 1024 + 7;
    struct Case {
        const char* name;
        std::size_t piece;
        std::uint64_t direct;  // bytes written to the stream itself first
    };
    for (const Case& c : {Case{"bytes", 1, 0}, Case{"lines", 61, 0}, Case{"blocks", 70000, 0},
                          Case{"after direct bytes", 13, 150 * 1024}}) {
        ResponseWriter out = ResponseWriter::Create();
        out.LimitSize(kLimit);
        const std::string direct(c.direct, 'd');
        ULONG written = 0;
        if (!direct.empty()) out.Stream()->Write(direct.data(), static_cast<ULONG>(direct.size()), &written);
        const std::string piece(c.piece, 'x');
        std::uint64_t accepted = c.direct;
        while (accepted + c.piece <= kLimit) {
            ASSERT_EQ(out.Write(piece), S_OK) << c.name << " at " << accepted;
            accepted += c.piece;
        }
        EXPECT_EQ(out.Size(), accepted) << c.name;
        EXPECT_FALSE(out.OverLimit()) << c.name;
        EXPECT_NE(out.Write(std::string(kLimit - accepted + 1, 'y')), S_OK) << c.name;
        EXPECT_TRUE(out.OverLimit()) << c.name;
        EXPECT_EQ(out.Size(), 0u) << c.name;
        EXPECT_NE(out.Write(std::string_view("z")), S_OK) << c.name;
    }
}

}  // namespace
}  // namespace wcstest
