// DescribeEOCoverageSet over a map service: the identifiers of coverages and dataset series,
// the box and containment, the time subset, the sections, the XML form, the refused requests,
// the golden documents and their validity against the EO-WCS schemas.

#include <gtest/gtest.h>

#include "docs_fixture.h"
#include "eo_answers.h"
#include "schema_check.h"
#include "server/wcs_base_server.h"
#include "time_fakes.h"

namespace {

using namespace docs2;

// Three scenes side by side: west 0..10, east 20..30 and wide 0..30 degrees east, all 0..10 north.
class Scenes {
  public:
    // The list order fixes the numbers used in numeric mode: west is 1, east 2 and wide 3. Names
    // are the default here, unlike in DocsService, so most cases can ask for "west" or "ds_west".
    explicit Scenes(bool numeric = false)
        : m_service({BoxRaster("west", 0, 0, 10, 10, 10), BoxRaster("east", 20, 0, 30, 10, 10), BoxRaster("wide", 0, 0, 30, 10, 10)},
                    EarthObservation(), numeric) {}
    // Supplies the fixed part of a key-value request, so a case holds only what varies. XML bodies
    // must go through Service() instead, because this prefix would spoil them.
    Answer Ask(const std::string& parameters) {
        return m_service.Ask("service=WCS&version=2.0.1&request=DescribeEOCoverageSet&" + parameters);
    }
    DocsService& Service() { return m_service; }

  private:
    DocsService m_service;
};

TEST(EOCoverageSet, RefusedRequestsReportTheirProblem) {
    struct Case {
        const char* parameters;
        const char* code;
        const char* locator;
    };
    // The locator names the parameter at fault, except for unknown identifiers, where it lists
    // just those: "west,nosuch" reports "nosuch". Axis names compare without case, so long and
    // LONG count as the same axis given twice. Bounds must be finite numbers, which rules out nan
    // and inf as well as "ten".
    const Case cases[] = {
        {"eoId=", "MissingParameterValue", "eoId"},
        {"eoId=west,nosuch", "NoSuchDatasetSeriesOrCoverage", "nosuch"},
        {"eoId=nosuch,ds_", "NoSuchDatasetSeriesOrCoverage", "nosuch,ds_"},
        {"eoId=west&sections=Contents", "InvalidParameterValue", "sections"},
        {"eoId=west&containment=within", "InvalidParameterValue", "containment"},
        {"eoId=west&subset=long", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=x(1,2)", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=long(1,2)&subset=LONG(1,2)", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=long(nan,20)", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=lat(0,inf)", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=lat(-inf)", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=long(ten,20)", "InvalidParameterValue", "subset"},
        {"eoId=west&subset=long(1,2,3)", "InvalidParameterValue", "subset"},
    };
    Scenes scenes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        ExpectReport(scenes.Ask(c.parameters), c.code, c.locator);
    }
}

TEST(EOCoverageSet, BoxAndContainmentSelectCoveragesAndSeries) {
    struct Case {
        const char* subset;
        const char* containment;
        const char* described;
    };
    // An empty containment acts as overlaps. For long(-1,11), west (0..10) lies inside, while wide
    // (0..30) only overlaps, so "contains" drops it. An open end adds no limit on its side:
    // long(*,15) contains west, but not wide, which ends at 30. With lat(1,11) nothing is
    // contained, since the scenes begin at latitude 0. ds_wide is missing from the results because
    // the request does not ask for it.
    const Case cases[] = {
        {"", "", "west east wide ds_west ds_east "},
        {"&subset=long(5,25)", "", "west east wide ds_west ds_east "},
        {"&subset=long(-1,11)", "contains", "west ds_west "},
        {"&subset=long(-1,11)", "overlaps", "west wide ds_west "},
        // Edges touch: the box intersects both scenes.
        {"&subset=long(10,20)", "", "west east wide ds_west ds_east "},
        {"&subset=long(10,20)", "contains", ""},
        // One bound is both ends; the latitude range is each scene's own.
        {"&subset=long(25)", "", "east wide ds_east "},
        {"&subset=lat(5)", "", "west east wide ds_west ds_east "},
        {"&subset=lat(20)", "", ""},
        // An open end is the scene's own.
        {"&subset=long(15,*)", "", "east wide ds_east "},
        {"&subset=long(*,15)", "", "west wide ds_west "},
        {"&subset=long(*,15)", "contains", "west ds_west "},
        {"&subset=long(-5,35)&subset=lat(-1,11)", "CONTAINS", "west east wide ds_west ds_east "},
        {"&subset=long(-5,35)&subset=lat(1,11)", "contains", ""},
        {"&subset=long(*,*)", "contains", "west east wide ds_west ds_east "},
    };
    Scenes scenes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subset) + " " + c.containment);
        // The containment parameter is sent even when its value is empty, so the cases also cover
        // an empty value being accepted.
        const Answer answer = scenes.Ask(std::string("eoId=west,east,wide,ds_west,ds_east") +
                                         c.subset + "&containment=" + c.containment);
        // A selection that finds nothing is still a document, not an exception report, so the type
        // is checked for the empty cases too.
        ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
        EXPECT_EQ(Described(answer.body), c.described);
    }
}

TEST(EOCoverageSet, IdentifiersInBothModes) {
    struct Case {
        bool numeric;
        const char* eoId;
        const char* matched;
        const char* described;
    };
    // Identifiers match without regard to case and come back in the service's own spelling. In
    // numeric mode a bare number and the "Coverage" form name the same coverage, so "coverage3,3"
    // counts once, and ds_Coverage1 is written as ds_1. A coverage and its series are separate
    // entries: four spellings of west and ds_west give 2.
    const Case cases[] = {
        {false, "ds_west,west", "2", "west ds_west "},
        {false, "EAST,Ds_East", "2", "east ds_east "},
        // A coverage named twice is described once.
        {false, "west,West,ds_west,DS_WEST", "2", "west ds_west "},
        {true, "1,Coverage2,ds_3,ds_Coverage1", "4", "Coverage1 Coverage2 ds_3 ds_1 "},
        {true, "coverage3,3", "1", "Coverage3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eoId);
        // The identifier mode is fixed at construction, so each case needs a service of its own.
        Scenes scenes(c.numeric);
        const Answer answer = scenes.Ask(std::string("eoId=") + c.eoId);
        ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
        EXPECT_EQ(Matched(answer.body), c.matched);
        EXPECT_EQ(Described(answer.body), c.described);
    }
}

TEST(EOCoverageSet, SectionsChooseWhatIsWrittenNotWhatIsCounted) {
    Scenes scenes;
    // Both entries match, hence 2, though the section leaves out ds_east and count=1 allows only
    // one description. Section names are accepted in lower case.
    const Answer coverages = scenes.Ask("eoId=west,ds_east&sections=coveragedescriptions&count=1");
    EXPECT_EQ(Matched(coverages.body), "2");
    EXPECT_EQ(Described(coverages.body), "west ");
    const Answer series = scenes.Ask("eoId=west,ds_east&sections=DatasetSeriesDescriptions");
    EXPECT_EQ(Described(series.body), "ds_east ");
    // The enclosing element must be gone as well, not merely empty.
    EXPECT_EQ(series.body.find("wcs:CoverageDescriptions"), std::string::npos);
}

// No time is given to this service, so a bounded period cannot be met by any entry. The answer is
// then a document with a count of 0, not a report.
TEST(EOCoverageSet, TimeWithoutServiceTimeMatchesNothing) {
    Scenes scenes;
    const Answer answer =
        scenes.Ask("eoId=west,ds_west&subset=phenomenonTime(\"2000-01-01\",\"2000-02-01\")");
    ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
    EXPECT_EQ(Matched(answer.body), "0");
    EXPECT_EQ(Described(answer.body), "");
    // An open time selects everything.
    EXPECT_EQ(Matched(scenes.Ask("eoId=west,ds_west&subset=phenomenonTime(*,*)").body), "2");
}

TEST(EOCoverageSet, XmlRequestsAnswerAsTheirKvpForm) {
    Scenes scenes;
    // The opening tag is shared by the complete request and the two faulty ones below, which
    // differ only in what follows it.
    const std::string head =
        "<wcseo:DescribeEOCoverageSet xmlns:wcseo=\"http://www.opengis.net/wcs/wcseo/1.0\" "
        "xmlns:wcs=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\" version=\"2.0.1\">";
    // Identifiers may be spread over several eoId elements and also listed inside one; together
    // these give west, east and ds_east. The lat trim without a TrimLow corresponds to lat(*,11).
    // Of the scenes asked for, only east (20..30) lies within 15..35, so west drops out.
    const std::string xml =
        head +
        "<wcseo:eoId>west</wcseo:eoId><wcseo:eoId>east,ds_east</wcseo:eoId>"
        "<wcseo:containment>contains</wcseo:containment>"
        "<wcseo:Sections><wcseo:Section>All</wcseo:Section></wcseo:Sections>"
        "<wcs:DimensionTrim><wcs:Dimension>long</wcs:Dimension>"
        "<wcs:TrimLow>15</wcs:TrimLow><wcs:TrimHigh>35</wcs:TrimHigh></wcs:DimensionTrim>"
        "<wcs:DimensionTrim><wcs:Dimension>lat</wcs:Dimension>"
        "<wcs:TrimHigh>11</wcs:TrimHigh></wcs:DimensionTrim>"
        "</wcseo:DescribeEOCoverageSet>";
    const Answer posted = scenes.Service().Ask(xml);
    ASSERT_EQ(posted.contentType, "text/xml") << posted.body;
    // The key-value form names no sections while the XML asks for All; the equal bodies show that
    // the two mean the same.
    const Answer kvp =
        scenes.Ask("eoId=west,east,ds_east&containment=contains&subset=long(15,35)&subset=lat(*,11)");
    EXPECT_EQ(Described(posted.body), "east ds_east ");
    EXPECT_EQ(posted.body, kvp.body);

    // Without an eoId element the XML form gives the report that an empty eoId gives in the
    // key-value form.
    ExpectReport(scenes.Service().Ask(head + "</wcseo:DescribeEOCoverageSet>"),
                 "MissingParameterValue", "eoId");
    // The bounds of a trim go through the same finite-number rule in XML.
    ExpectReport(scenes.Service().Ask(head +
                                      "<wcseo:eoId>west</wcseo:eoId><wcs:DimensionTrim>"
                                      "<wcs:Dimension>long</wcs:Dimension><wcs:TrimLow>NaN"
                                      "</wcs:TrimLow></wcs:DimensionTrim>"
                                      "</wcseo:DescribeEOCoverageSet>"),
                 "InvalidParameterValue", "subset");
}

TEST(EOCoverageSet, SeriesBoxIsWrittenInTheCoveragesReferenceSystem) {
    DocsService service({ProjectedUtm()}, EarthObservation(), false);
    // The coverage is published in web Mercator while its raster is in UTM.
    service.Server().m_coverageCrsCodes[0] = 3857;
    const Answer answer = service.Ask(
        "service=WCS&version=2.0.1&request=DescribeEOCoverageSet&eoId=utm,ds_utm");
    ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
    // The first srsName is taken as the coverage's and the last as the series'. At least two are
    // required, since with one, front and back would be the same value and the comparison would
    // prove nothing.
    const std::vector<std::string> envelopes = AttributeValues(answer.body, "srsName");
    ASSERT_GE(envelopes.size(), 2u);
    EXPECT_EQ(envelopes.front(), "http://www.opengis.net/def/crs/EPSG/0/3857");
    EXPECT_EQ(envelopes.back(), "http://www.opengis.net/def/crs/EPSG/0/3857");
    const std::vector<std::string> lower = ElementTexts(answer.body, "gml:lowerCorner");
    ASSERT_GE(lower.size(), 2u);
    // The corners are compared as text, so the two boxes must agree in digits and axis order, not
    // just in value.
    EXPECT_EQ(lower.front(), lower.back());
}

TEST(EOCoverageSet, GoldenDocumentsAreSchemaValid) {
    // A missing schema folder fails the test here instead of letting it pass without validation.
    ASSERT_TRUE(SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    struct Case {
        const char* golden;
        bool withTime;
    };
    for (const Case& c : {Case{"eo_coverage_set.xml", false}, Case{"eo_coverage_set_time.xml", true}}) {
        SCOPED_TRACE(c.golden);
        // utm is asked for only as ds_utm, so its series is described without its coverage, next
        // to dem, which appears in both roles.
        DocsService service({GeographicDem(), ProjectedUtm()}, EarthObservation(), false);
        // The time source has to be in place before the request, as the answer is built from it.
        if (c.withTime)
            service.Server().m_serverObject =
                MakeComInterface<IServerObject, TimeImageService>(TimeDescription{});
        const Answer answer = service.Ask(
            "service=WCS&version=2.0.1&request=DescribeEOCoverageSet&eoId=dem,ds_dem,ds_utm");
        ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
        ExpectGolden(c.golden, answer.body);
        // Validation runs on the answer itself, not on the golden file, so it still holds when
        // WCS_UPDATE_GOLDEN rewrites that file. Errors are added one by one, without stopping, so
        // a single run shows them all.
        const std::vector<SchemaError> errors = UnlistedErrors(
            ValidityErrors("local/wcs20-all.xsd", answer.body), "EOCoverageSetDescription201");
        for (const SchemaError& error : errors) ADD_FAILURE() << error.path << ": " << error.message;
    }
}

}  // namespace
