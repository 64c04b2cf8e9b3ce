// The 2.0.1 GetCapabilities answers beyond the golden documents: refused section names, the
// XML form, the EO switches and an empty OnlineResource.

#include <gtest/gtest.h>

#include "docs_fixture.h"
#include "host/core/class_ids.h"
#include "time_fakes.h"

namespace {

using namespace docs2;

constexpr const char* kCapabilities = "service=WCS&request=GetCapabilities&version=2.0.1";
constexpr const char* kNotFound = "{\"httpResponseCode\":404}";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

Config EarthObservation() {
    Config config = FullConfig();
    config[u"SupportEOProfile"] = u"true";
    return config;
}

TEST(Capabilities201, UnknownSectionsAnswerOnlyTheReport) {
    struct Case {
        bool eo;
        const char* sections;
    };
    for (const Case& c : {Case{false, "Contents,Foo"}, Case{false, "DatasetSeriesSummary"},
                          Case{true, "ServiceProvider,Contents2"}, Case{false, "All,"}}) {
        SCOPED_TRACE(c.sections);
        DocsService service({GeographicDem()}, c.eo ? EarthObservation() : FullConfig());
        Answer answer = service.Ask(std::string(kCapabilities) + "&sections=" + c.sections);
        if (std::string(c.sections) == "All,") {
            // Empty names are skipped.
            EXPECT_EQ(answer.contentType, "text/xml");
            continue;
        }
        EXPECT_TRUE(Has(answer.body, "exceptionCode=\"InvalidParameterValue\"")) << answer.body;
        EXPECT_TRUE(Has(answer.body, "locator=\"SECTIONS\"")) << answer.body;
        EXPECT_FALSE(Has(answer.body, "wcs:Capabilities"));
        // A refused request is a failure, not a document.
        EXPECT_NE(answer.contentType, "text/xml");
        EXPECT_EQ(answer.properties, kNotFound);
    }
}

TEST(Capabilities201, EarthObservationSectionsAndLines) {
    DocsService service({GeographicDem(), MultiBand()}, EarthObservation());
    service.Server().m_serverObject =
        MakeComInterface<IServerObject, TimeImageService>(TimeDescription{});
    Answer all = service.Ask(kCapabilities);
    EXPECT_TRUE(Has(all.body, "<ows:Operation name=\"DescribeEOCoverageSet\">"));
    EXPECT_TRUE(Has(all.body, "conf/eowcs_get-kvp\n"));
    EXPECT_TRUE(Has(all.body, "<wcs:CoverageSubtype>RectifiedDataset</wcs:CoverageSubtype>"));
    EXPECT_TRUE(Has(all.body, "<wcseo:DatasetSeriesId>ds_2</wcseo:DatasetSeriesId>"));

    // CoverageSummary alone: the summaries without the series extension.
    Answer summaries = service.Ask(std::string(kCapabilities) + "&sections=coveragesummary");
    EXPECT_TRUE(Has(summaries.body, "<wcs:CoverageSummary>"));
    EXPECT_FALSE(Has(summaries.body, "wcseo:DatasetSeriesSummary"));
    EXPECT_FALSE(Has(summaries.body, "<wcs:Extension>"));
    EXPECT_FALSE(Has(summaries.body, "ows:ServiceIdentification"));

    // Series in name mode carry the coverage's name.
    DocsService named({GeographicDem()}, EarthObservation(), false);
    named.Server().m_serverObject =
        MakeComInterface<IServerObject, TimeImageService>(TimeDescription{});
    Answer series = named.Ask(std::string(kCapabilities) + "&sections=DatasetSeriesSummary");
    EXPECT_TRUE(Has(series.body, "<wcseo:DatasetSeriesId>ds_dem</wcseo:DatasetSeriesId>"))
        << series.body;
    EXPECT_TRUE(Has(series.body, "gml:id=\"tp_ds_dem\""));
    EXPECT_FALSE(Has(series.body, "<wcs:CoverageSummary>"));
}

TEST(Capabilities201, XmlRequestSections) {
    DocsService service({GeographicDem()}, FullConfig());
    Answer answer = service.Ask(
        "<GetCapabilities xmlns=\"http://www.opengis.net/wcs/2.0\" "
        "xmlns:ows=\"http://www.opengis.net/ows/2.0\" "
        "service=\"WCS\"><ows:AcceptVersions><ows:Version>2.0.1</ows:Version></ows:AcceptVersions>"
        "<ows:Sections><ows:Section>ServiceIdentification</ows:Section><ows:Section>Contents</"
        "ows:Section>"
        "</ows:Sections></GetCapabilities>");
    EXPECT_EQ(answer.contentType, "text/xml");
    EXPECT_TRUE(Has(answer.body, "<ows:ServiceIdentification>"));
    EXPECT_TRUE(Has(answer.body, "<wcs:Contents>"));
    EXPECT_FALSE(Has(answer.body, "<ows:ServiceProvider>"));
    EXPECT_FALSE(Has(answer.body, "<ows:OperationsMetadata>"));
    EXPECT_FALSE(Has(answer.body, "<wcs:ServiceMetadata>"));

    Answer refused = service.Ask(
        "<GetCapabilities xmlns=\"http://www.opengis.net/wcs/2.0\" "
        "xmlns:ows=\"http://www.opengis.net/ows/2.0\" "
        "service=\"WCS\"><ows:AcceptVersions><ows:Version>2.0.1</ows:Version></ows:AcceptVersions>"
        "<ows:Sections><ows:Section>Nothing</ows:Section></ows:Sections></GetCapabilities>");
    EXPECT_TRUE(Has(refused.body, "locator=\"SECTIONS\"")) << refused.body;
    EXPECT_EQ(refused.properties, kNotFound);
}

TEST(Capabilities201, WithoutOnlineResourceEveryHttpElementIsEmpty) {
    Config config = FullConfig();
    config.erase(u"OnlineResource");
    DocsService service({GeographicDem()}, config);
    Answer answer = service.Ask(std::string(kCapabilities) + "&sections=OperationsMetadata");
    EXPECT_FALSE(Has(answer.body, "ows:Get"));
    EXPECT_FALSE(Has(answer.body, "ows:Post"));
    EXPECT_TRUE(Has(answer.body, "        <ows:HTTP>\n        </ows:HTTP>\n"));
}

TEST(Capabilities201, MarkupAndControlCharactersInConfiguredTexts) {
    Config config = FullConfig();
    config[u"Title"] = u"a</ows:Title><x>\x01";
    config[u"Keywords"] = u"k&<";
    config[u"OnlineResource"] = u"http://h/w?a=\"1\"&b=<2>";
    config[u"Fees"] = u"<free>";
    DocsService service({GeographicDem()}, config);
    Answer answer = service.Ask(kCapabilities);
    EXPECT_TRUE(Has(answer.body, "<ows:Title>a&lt;/ows:Title&gt;&lt;x&gt;")) << answer.body;
    EXPECT_FALSE(Has(answer.body, "\x01"));
    EXPECT_TRUE(Has(answer.body, "<ows:Keyword>k&amp;&lt;</ows:Keyword>"));
    EXPECT_TRUE(Has(answer.body, "<ows:Fees>&lt;free&gt;</ows:Fees>"));
    EXPECT_TRUE(
        Has(answer.body, "<ows:Get xlink:href=\"http://h/w?a=&quot;1&quot;&amp;b=&lt;2&gt;\"/>"));
}

TEST(Capabilities201, EmptyCatalog) {
    WCSBaseServer* server = new WCSBaseServer();
    ComPtr<IUnknown> owner = ComPtr<IUnknown>::Attach(server->NonDelegatingUnknown());
    ComPtr<IPropertySet> properties = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    server->Construct(properties.Get());
    server->m_supportEOProfile = true;
    Answer answer = AskServer(*server, kCapabilities);
    EXPECT_EQ(answer.contentType, "text/xml");
    EXPECT_TRUE(Has(answer.body, "  <wcs:Contents>\n  </wcs:Contents>\n"));
}

}  // namespace
