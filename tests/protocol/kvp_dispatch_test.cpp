// GetData for key-value requests: decoding, negotiation, the checks, reports by version, the
// DescribeCoverage lists and the general end.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dispatch_fixture.h"
#include "host/core/log_sink.h"
#include "protocol/namespace_prologue.h"

namespace {

std::string Prologue(std::u16string_view version, DocumentKind kind) {
    return Utf16ToUtf8(BuildNamespacePrologue(version, false, kind));
}

class KvpDispatchTest : public testing::Test {
protected:
    void SetUp() override {
        server->AddName(u"elevation");
        server->AddName(u"H\u00f6he");
        server->AddName(u"slope");
    }
    Answer Get(std::u16string_view query) { return Ask(*server, query); }

    ComPtr<DispatchServer> server = MakeComObject<DispatchServer>();
};

struct NegotiationRow {
    std::u16string query;
    std::u16string defaultVersion;
    std::u16string answeredIn;  // empty: a VERSION report
    const char* reportRoot;
};

TEST_F(KvpDispatchTest, GetCapabilitiesVersionNegotiation) {
    const NegotiationRow rows[] = {
        {u"SERVICE=WCS&REQUEST=GetCapabilities", u"", u"1.1.2", nullptr},
        {u"SERVICE=WCS&REQUEST=GetCapabilities", u"1.0.0", u"1.0.0", nullptr},
        {u"service=wcs&request=GetCapabilities&version=1.0.0", u"", u"1.0.0", nullptr},
        {u"service=WCS&request=GetCapabilities&version=1.5", u"", u"2.0.1", nullptr},
        {u"service=WCS&request=GetCapabilities&version=0.9", u"", u"1.0.0", nullptr},
        {u"service=WCS&request=GetCapabilities&version=1.1.1", u"2.0.1", u"2.0.1", nullptr},
        {u"service=WCS&request=GetCapabilities&version=1.1.1&AcceptVersions=1.0.0", u"", u"1.0.0", nullptr},
        {u"service=WCS&request=GetCapabilities&AcceptVersions=1.0.0,2.0.1,1.1.1", u"", u"2.0.1", nullptr},
        {u"service=WCS&request=GetCapabilities&AcceptVersions=3.0.0", u"", u"", kReport201Root},
        {u"service=WCS&request=GetCapabilities&AcceptVersions=3.0.0", u"1.1.0", u"", kReport11Root},
        {u"service=WCS&request=GetCapabilities&version=abc", u"1.0.0", u"", kReport10Root},
        {u"service=WCS&request=GetCapabilities&version=abc", u"", u"", kReport201Root},
        {u"service=WCS&request=GetCapabilities&version=abc", u"bogus", u"", kReport201Root},
    };
    for (const NegotiationRow& row : rows) {
        ComPtr<DispatchServer> fresh = MakeComObject<DispatchServer>();
        if (!row.defaultVersion.empty()) fresh->Configure(u"DefaultVersion", row.defaultVersion);
        Answer answer = Ask(*fresh, row.query);
        std::string label = Utf16ToUtf8(row.query) + " / default " + Utf16ToUtf8(row.defaultVersion);
        EXPECT_EQ(answer.result, S_OK) << label;
        if (row.reportRoot == nullptr) {
            EXPECT_EQ(fresh->m_requestVersion.View(), row.answeredIn) << label;
        } else {
            EXPECT_TRUE(fresh->m_requestVersion.IsNull()) << label;
            EXPECT_NE(answer.body.find(row.reportRoot), std::string::npos) << label << "\n" << answer.body;
            EXPECT_NE(answer.body.find("\"InvalidParameterValue\""), std::string::npos) << label;
            EXPECT_NE(answer.body.find("VERSION"), std::string::npos) << label;
            EXPECT_EQ(answer.contentType, kReportType) << label;
            EXPECT_EQ(answer.properties, kNotFound) << label;
        }
    }
}

TEST_F(KvpDispatchTest, ProblemsAreReportedInCheckOrder) {
    Answer answer = Get(u"version=1.0.0&request=Bogus");
    EXPECT_EQ(answer.result, S_OK);
    EXPECT_EQ(answer.contentType, kReportType);
    EXPECT_EQ(answer.properties, kNotFound);
    std::size_t service = answer.body.find("parameter SERVICE is required");
    std::size_t request = answer.body.find("parameter REQUEST is invalid");
    EXPECT_NE(service, std::string::npos) << answer.body;
    EXPECT_NE(request, std::string::npos) << answer.body;
    EXPECT_LT(service, request);
}

TEST_F(KvpDispatchTest, MalformedRequestsGetReports) {
    const std::u16string requests[] = {u"&&&", u"=", u"%", u"%u", u"%uD800=%uDC00x", u"a%zz=b%4"};
    for (const std::u16string& request : requests) {
        Answer answer = Get(request);
        EXPECT_EQ(answer.result, S_OK) << Utf16ToUtf8(request);
        EXPECT_EQ(answer.properties, kNotFound);
        EXPECT_EQ(answer.body,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                  "<ows:ExceptionReport version=\"2.0.0\" xmlns:ows=\"http://www.opengis.net/ows/2.0\" "
                  "xmlns=\"http://www.opengis.net/ows/2.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xsi:schemaLocation=\"http://www.opengis.net/ows/2.0 "
                  "http://schemas.opengis.net/ows/2.0/owsExceptionReport.xsd\">\n"
                  "  <ows:Exception exceptionCode=\"MissingParameterValue\" locator=\"SERVICE\"/>\n"
                  "  <ows:Exception exceptionCode=\"MissingParameterValue\" locator=\"REQUEST\"/>\n"
                  "  <ows:Exception exceptionCode=\"MissingParameterValue\" locator=\"VERSION\"/>\n"
                  "</ows:ExceptionReport>\n")
            << Utf16ToUtf8(request);
    }
    // A megabyte of query text.
    Answer big = Get(u"service=WCS&request=GetCapabilities&version=2.0.1&junk=" + std::u16string(1 << 20, u'x'));
    EXPECT_EQ(big.result, S_OK);
    EXPECT_EQ(server->m_requestVersion.View(), u"2.0.1");
}

TEST_F(KvpDispatchTest, ArbitraryTextIsAnsweredNotCrashedOn) {
    // Pieces of requests, escapes, markup and odd code units, joined at random (fixed seed).
    const std::u16string pieces[] = {u"%",         u"%u",        u"%uD8",          u"%C3",     u"%B6",
                                     u"&",         u"=",         u"+",             u"<",       u">",
                                     u"request",   u"service=WCS", u"version=2.0.1", u"1.1.",    u"CoverageID=",
                                     u"slope,",    std::u16string(1, char16_t(0xD800)),    u"\uFFFF",        u"\u00e9",  u" ",
                                     u"identifiers", u"DescribeCoverage", u"GetCapabilities", u"AcceptVersions=", u"%26"};
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int i = 0; i < 400; ++i) {
        std::u16string request;
        for (std::uint32_t n = next() % 12; n > 0; --n) request += pieces[next() % std::size(pieces)];
        if (request.empty()) continue;
        Answer answer = Get(request);
        EXPECT_EQ(answer.result, S_OK) << Utf16ToUtf8(request);
        EXPECT_TRUE(answer.hasContentType) << Utf16ToUtf8(request);
    }
}

TEST_F(KvpDispatchTest, DescribeCoverage201DropsRepeats) {
    Answer answer = Get(u"request=DescribeCoverage&version=2.0.1&service=WCS&CoverageID=slope,Elevation,slope");
    EXPECT_EQ(answer.result, S_OK);
    EXPECT_EQ(answer.contentType, "text/xml");
    EXPECT_EQ(answer.properties, u"");
    EXPECT_EQ(answer.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wcs:CoverageDescriptions" +
                               Prologue(u"2.0.1", DocumentKind::DescribeCoverage) +
                               ">\n[201:3][201:1]</wcs:CoverageDescriptions>\n");
}

TEST_F(KvpDispatchTest, DescribeCoverage11KeepsRepeats) {
    Answer answer = Get(u"request=DescribeCoverage&version=1.1.1&service=WCS&identifiers=slope,slope");
    EXPECT_EQ(answer.contentType, "text/xml");
    EXPECT_EQ(answer.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CoverageDescriptions" +
                               Prologue(u"1.1.1", DocumentKind::DescribeCoverage) +
                               ">[11:3][11:3]</CoverageDescriptions>\n");
}

TEST_F(KvpDispatchTest, DescribeCoverageListProblems) {
    struct Row {
        std::u16string query;
        const char* root;
        const char* exception;
    };
    const Row rows[] = {
        {u"request=DescribeCoverage&version=2.0.1&service=WCS&CoverageID=", kReport201Root,
         "exceptionCode=\"MissingParameterValue\" locator=\"COVERAGEID\""},
        {u"request=DescribeCoverage&version=1.1.2&service=WCS", kReport11Root,
         "exceptionCode=\"MissingParameterValue\" locator=\"IDENTIFIERS\""},
        {u"request=DescribeCoverage&version=2.0.1&service=WCS&CoverageID=slope,a%3Cb%26c", kReport201Root,
         "exceptionCode=\"NoSuchCoverage\" locator=\"a&lt;b\""},
        {u"request=DescribeCoverage&version=1.1.0&service=WCS&identifiers=nothing", kReport11Root,
         "exceptionCode=\"InvalidParameterValue\" locator=\"COVERAGE\""},
    };
    for (const Row& row : rows) {
        Answer answer = Get(row.query);
        EXPECT_EQ(answer.result, S_OK);
        EXPECT_EQ(answer.properties, kNotFound);
        EXPECT_EQ(answer.contentType, kReportType);
        EXPECT_NE(answer.body.find(row.root), std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find(row.exception), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find("[201"), std::string::npos);
    }
}

TEST_F(KvpDispatchTest, RequestIsDecodedBeforeItIsSplit) {
    // %26 separates pairs once decoded; a UTF-8 escape run finds a non-ASCII name.
    Answer answer = Get(u"request=DescribeCoverage%26version=2.0.1&service=WCS&CoverageID=H%C3%B6he");
    EXPECT_EQ(answer.contentType, "text/xml");
    EXPECT_NE(answer.body.find("[201:2]"), std::string::npos) << answer.body;
}

TEST_F(KvpDispatchTest, EoCoverageSetIsNoOperationOf1x) {
    for (const char16_t* version : {u"1.0.0", u"1.1.2"}) {
        Answer answer = Get(std::u16string(u"service=WCS&request=DescribeEOCoverageSet&eoId=a&version=") + version);
        EXPECT_EQ(answer.properties, kNotFound);
        EXPECT_EQ(answer.contentType, kReportType);
        EXPECT_TRUE(answer.body.find("parameter REQUEST is invalid") != std::string::npos ||
                    answer.body.find("exceptionCode=\"InvalidParameterValue\" locator=\"REQUEST\"") != std::string::npos)
            << answer.body;
    }
}

TEST_F(KvpDispatchTest, FailedOperationEndsWith404) {
    // No such coverage set: the operation fails (with its report, or with nothing written).
    Answer answer = Get(u"service=WCS&request=DescribeEOCoverageSet&version=2.0.1&eoId=x");
    EXPECT_EQ(answer.result, S_OK);
    EXPECT_TRUE(answer.hasContentType);
    EXPECT_EQ(answer.contentType, kReportType);
    EXPECT_EQ(answer.properties, kNotFound);
}

TEST_F(KvpDispatchTest, FailedCatalogBuildEndsWithoutResponse) {
    server->buildResult = E_PENDING;
    Answer answer = Get(u"service=WCS&request=GetCapabilities");
    EXPECT_EQ(answer.result, E_PENDING);
    EXPECT_FALSE(answer.hasContentType);
    EXPECT_FALSE(answer.hasResponse);
    EXPECT_EQ(answer.properties, u"");
}

TEST_F(KvpDispatchTest, RequestEntryArguments) {
    BSTR contentType = nullptr;
    SAFEARRAY* response = nullptr;
    EXPECT_EQ(server->GetData(u"", &contentType, &response), E_INVALIDARG);
    EXPECT_EQ(server->GetData(nullptr, &contentType, &response), E_INVALIDARG);
    EXPECT_EQ(server->GetData(u"a=b", nullptr, &response), E_POINTER);
    EXPECT_EQ(server->builds, 0);
}

TEST_F(KvpDispatchTest, LogsAndPerRequestFields) {
    ScopedLogCapture log;
    Get(u"service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=slope&viewID=v%201");
    EXPECT_EQ(server->m_viewId.View(), u"v 1");
    EXPECT_EQ(server->builds, 1);
    std::vector<LogEntry> entries = log.Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, LogEntry::Kind::Message);
    EXPECT_EQ(entries[0].level, 100);
    EXPECT_EQ(entries[0].source, "WCSServer.GetData");
    EXPECT_EQ(entries[0].code, 10);
    EXPECT_EQ(entries[0].text, "service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=slope&viewID=v 1");
    EXPECT_EQ(entries[1].kind, LogEntry::Kind::Request);
    EXPECT_EQ(entries[1].source, "DescribeCoverage");
    EXPECT_EQ(entries.back().kind, LogEntry::Kind::Response);
    EXPECT_GT(entries.back().responseSize, 0u);
}

TEST_F(KvpDispatchTest, LeadingBlanksAndAnXmlDocumentGoToTheXmlPath) {
    Answer answer = Get(u"  \n<GetCapabilities service=\"WMS\"/>");
    EXPECT_EQ(answer.result, S_OK);
    EXPECT_EQ(answer.properties, kNotFound);
    EXPECT_NE(answer.body.find("exceptionCode=\"InvalidParameterValue\" locator=\"SERVICE\""), std::string::npos)
        << answer.body;
}

}  // namespace
