// Whole 2.0.1 capabilities and coverage descriptions compared byte for byte with the golden
// files in tests/golden/v2. After a deliberate change of the documents, regenerate them with
//     WCS_UPDATE_GOLDEN=1 build-<name>/tests/test_docs2 --gtest_filter='Golden*'
// and review the difference before committing it.

#include <gtest/gtest.h>

#include "docs_fixture.h"
#include "time_fakes.h"

namespace {

using namespace docs2;

std::vector<RasterSpec> CapabilitiesRasters() {
    return {GeographicDem(), MultiBand()};
}

std::vector<RasterSpec> DescribedRasters() {
    return {GeographicDem(), ProjectedUtm(), MultiBand(), Paletted(), NoDataFloat()};
}

Config WithEarthObservation(Config config) {
    config[u"SupportEOProfile"] = u"true";
    return config;
}

void GiveTime(DocsService& service) {
    service.Server().m_serverObject =
        MakeComInterface<IServerObject, TimeImageService>(TimeDescription{});
}

struct CapabilitiesCase {
    const char* golden;
    const char* sections;
    bool earthObservation;
};

TEST(GoldenCapabilities201, SectionSelections) {
    const CapabilitiesCase cases[] = {
        {"capabilities201_all.xml", "", false},
        {"capabilities201_all.xml", "&sections=All", false},
        {"capabilities201_all.xml", "&sections=aLL", false},
        {"capabilities201_provider.xml", "&sections=ServiceProvider", false},
        {"capabilities201_provider.xml", "&sections=serviceprovider", false},
        {"capabilities201_metadata_contents.xml", "&sections=Contents,ServiceMetadata", false},
        {"capabilities201_metadata_contents.xml", "&sections=servicemetadata,,CoverageSummary",
         false},
        // No time: the series extension is there, without series.
        {"capabilities201_eo.xml", "", true},
    };
    for (const CapabilitiesCase& c : cases) {
        SCOPED_TRACE(std::string(c.golden) + " " + c.sections);
        DocsService service(CapabilitiesRasters(),
                            c.earthObservation ? WithEarthObservation(FullConfig()) : FullConfig());
        Answer answer = service.Ask(
            std::string("service=WCS&request=GetCapabilities&version=2.0.1") + c.sections);
        EXPECT_EQ(answer.contentType, "text/xml");
        ExpectGolden(c.golden, answer.body);
    }
}

TEST(GoldenCapabilities201, DatasetSeriesOfAServiceWithTime) {
    DocsService service(CapabilitiesRasters(), WithEarthObservation(FullConfig()));
    GiveTime(service);
    Answer answer = service.Ask(
        "service=WCS&request=GetCapabilities&version=2.0.1&sections=DatasetSeriesSummary");
    ExpectGolden("capabilities201_series.xml", answer.body);
}

TEST(GoldenDescribeCoverage201, EveryFixtureCoverage) {
    DocsService service(DescribedRasters(), FullConfig());
    Answer answer = service.Ask(
        "service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=Coverage1,Coverage2,"
        "Coverage3,Coverage4,"
        "Coverage5");
    EXPECT_EQ(answer.contentType, "text/xml");
    ExpectGolden("describe201_all.xml", answer.body);
}

TEST(GoldenDescribeCoverage201, XmlRequest) {
    DocsService service(DescribedRasters(), FullConfig());
    Answer answer = service.Ask(
        "<DescribeCoverage xmlns=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\" "
        "version=\"2.0.1\">"
        "<CoverageId>Coverage1</CoverageId><CoverageId>Coverage1</CoverageId></DescribeCoverage>");
    EXPECT_EQ(answer.contentType, "text/xml");
    ExpectGolden("describe201_dem_xml.xml", answer.body);
}

TEST(GoldenDescribeCoverage201, EarthObservationBlock) {
    DocsService service({GeographicDem()}, WithEarthObservation(FullConfig()));
    const std::string request =
        "service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=Coverage1";
    ExpectGolden("describe201_eo.xml", service.Ask(request).body);
    GiveTime(service);
    ExpectGolden("describe201_eo_time.xml", service.Ask(request).body);
}

}  // namespace
