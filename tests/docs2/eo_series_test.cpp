// DescribeEOCoverageSet over time series of scenes on the host's image services: the Landsat
// scene's four tiles listed with acquisition dates, and a cube of twelve monthly slices. The
// services take their time from their items; selection by identifier, box, containment and
// phenomenon time by KVP and XML, the sections, and the golden documents with their validity
// against the EO-WCS schemas.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "docs_fixture.h"
#include "eo_answers.h"
#include "host/services/image_interfaces.h"
#include "host/services/image_md_time.h"
#include "host/services/service_objects.h"
#include "host/time/interfaces.h"
#include "schema_check.h"
#include "sources/wcs_image_server.h"
#include "support/eo_series.h"
#include "support/md_cube.h"
#include "support/test_env.h"

namespace {

using namespace docs2;
namespace fs = std::filesystem;

// Writes the tiles into folder and lists the same files twice: as catalog items, which carry the
// dates, and as the mosaic's sources. Both lists keep the same order.
ImageServiceDefinition TilesService(const fs::path& folder) {
    ImageServiceDefinition image;
    image.name = "landsat_series";
    image.description = "The Landsat scene's four tiles, each with its acquisition date";
    image.catalog.items = wcstest::WriteDatedTiles(folder);
    for (const ImageItemDefinition& item : image.catalog.items) image.mosaic.push_back(item.path);
    return image;
}

// Writes the cube to monthly.nc in folder, so a second call with the same folder replaces the
// first cube. Each step is a lower and an upper bound in days from the start of 2000: {0, 1}, {1,
// 2}, {2, 3} gives three daily slices that end on 4 January.
ImageServiceDefinition MonthlyService(const fs::path& folder, const wcstest::StepBounds& steps = wcstest::MonthsOf2000()) {
    ImageServiceDefinition image;
    image.name = "sst_monthly";
    image.description = "Monthly sea surface temperature and chlorophyll of 2000";
    image.multidimensional = folder / "monthly.nc";
    wcstest::MakeSeriesCube(image.multidimensional, steps);
    image.crs = "EPSG:4326";
    // Makes the cube's slices the catalog's items, which gives each item a time.
    image.catalog.cubeSlices = true;
    return image;
}

// A WCSImageServer with the Earth-observation profile over the host's image service of the
// definition, its catalog built by the first request.
class SeriesService {
  public:
    // m_folder is declared first and therefore exists before define writes its data into it. The
    // coverage is known by the name "series" given here, not by the name in the definition, so
    // every definition is asked for as series and ds_series.
    explicit SeriesService(const std::function<ImageServiceDefinition(const fs::path&)>& define)
        : m_folder(wcstest::MakeTempDir("eo_series")) {
        m_server = wcstest::MakeServer<WCSImageServer>(EarthObservation(), &m_owner);
        ComPtr<IServerObject> serverObject;
        // EXPECT is used because googletest's fatal assertions return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(CreateImageServerObject(u"series", define(m_folder), {u"/out", u"/output"}, serverObject.Out()),
                  S_OK);
        // The server reaches the same object through two interfaces, and both have to be set
        // before the first request.
        m_server->m_serverObject = serverObject;
        m_server->m_imageServer = serverObject.As<IImageServer>();
    }
    Answer Ask(const std::string& parameters) {
        return wcstest::AskServer(*m_server, "service=WCS&version=2.0.1&request=DescribeEOCoverageSet&" + parameters);
    }
    // Sends the XML as it is, since its root element already carries service and version.
    Answer Post(const std::string& xml) { return wcstest::AskServer(*m_server, xml); }
    WCSImageServer& Server() { return *m_server; }

  private:
    fs::path m_folder;
    ComPtr<IUnknown> m_owner;
    // A plain pointer that holds no reference of its own; m_owner, passed to MakeServer along with
    // it, has to stay beside it.
    WCSImageServer* m_server = nullptr;
};

using Define = std::function<ImageServiceDefinition(const fs::path&)>;

// Gives MonthlyService the one-parameter form that Define calls. A function's default argument is
// lost when it is used as a value, so MonthlyService itself would not convert.
ImageServiceDefinition Monthly(const fs::path& folder) { return MonthlyService(folder); }

// --- the service's time

struct ServiceTimeFacts {
    bool hasTime = false;
    std::string start, end;
    double interval = 0;
    LONG units = 0;
};

// Creates the service object alone, without a WCS server, and reads its time through the host's
// interfaces.
ServiceTimeFacts TimeOf(const ImageServiceDefinition& definition) {
    ComPtr<IServerObject> serverObject;
    EXPECT_EQ(CreateImageServerObject(u"series", definition, {u"/out", u"/output"}, serverObject.Out()), S_OK);
    ServiceTimeFacts facts;
    ComPtr<IImageServiceInfo> info;
    // The checks run left to right, so the object is known to exist before it is asked for its
    // info. On failure the facts keep their initial values, and the caller's comparisons then
    // report the difference.
    if (!serverObject || FAILED(serverObject.As<IImageServiceInfoSource>()->GetServiceInfo(info.Out())) || !info)
        return facts;
    VARIANT_BOOL hasTime = VARIANT_FALSE, supported = VARIANT_FALSE;
    info->get_HasTime(&hasTime);
    serverObject.As<ITimeAwareService>()->get_SupportsTime(&supported);
    // Two interfaces tell whether the service has time, and they must agree.
    EXPECT_EQ(hasTime, supported);
    facts.hasTime = hasTime != VARIANT_FALSE;
    ComPtr<ITimeExtent> extent;
    info->get_TimeExtent(extent.Out());
    // Without an extent both texts stay empty, which is what the tiles without dates expect.
    if (extent) {
        ComPtr<ITime> start, end;
        DATE startDate = 0, endDate = 0;
        extent->get_StartTime(start.Out());
        extent->get_EndTime(end.Out());
        if (start) start->get_OleDate(&startDate);
        if (end) end->get_OleDate(&endDate);
        facts.start = DateText(startDate);
        facts.end = DateText(endDate);
    }
    info->get_TimeInterval(&facts.interval);
    info->get_TimeIntervalUnits(&facts.units);
    return facts;
}

TEST(EOSeries, AServiceTakesItsTimeFromItsDatedItems) {
    const fs::path folder = wcstest::MakeTempDir("eo_series_time");
    struct Case {
        const char* name;
        std::function<ImageServiceDefinition()> define;
        bool hasTime;
        const char* start;
        const char* end;
        double interval;
        LONG units;
    };
    // Each definition is held as a function and not as a value, because the monthly and daily
    // cases write the same cube file. The tiles run from the first to the last acquisition date,
    // the slices from the first lower to the last upper bound. One-day steps are even and give
    // interval 1 with unit 5.
    const Case cases[] = {
        {"tiles with acquisition dates", [&] { return TilesService(folder); }, true, "2001-03-04T12:30:00Z",
         "2001-04-21T12:30:00Z", 0, 0},
        // The months are not evenly spaced: no interval. The end is December's upper bound.
        {"monthly slices", [&] { return MonthlyService(folder); }, true, "2000-01-01T00:00:00Z",
         "2001-01-01T00:00:00Z", 0, 0},
        {"monthly cube without a catalog",
         [&] {
             ImageServiceDefinition image = MonthlyService(folder);
             // Resetting the catalog also switches the slices off, so the time has to come from
             // the cube itself and must be the same.
             image.catalog = {};
             return image;
         },
         true, "2000-01-01T00:00:00Z", "2001-01-01T00:00:00Z", 0, 0},
        {"daily slices", [&] { return MonthlyService(folder, {{0, 1}, {1, 2}, {2, 3}}); }, true,
         "2000-01-01T00:00:00Z", "2000-01-04T00:00:00Z", 1, 5},
        {"configured time",
         [&] {
             // A configured time takes precedence over the items' dates of 2001. The bounds are
             // OLE dates, counted in days: 36526 is 2000-01-01, so 36557 is 31 days later, 1
             // February, and 36585 is 29 February.
             ImageServiceDefinition image = TilesService(folder);
             image.hasTime = true;
             image.time = {36557.0, 36585.0, 1, 5, ""};
             return image;
         },
         true, "2000-02-01T00:00:00Z", "2000-02-29T00:00:00Z", 1, 5},
        {"tiles without dates",
         [&] {
             ImageServiceDefinition image = TilesService(folder);
             // The acquisition date is kept in an item's dimensions; clearing them leaves a
             // catalog with items but no time.
             for (ImageItemDefinition& item : image.catalog.items) item.dimensions.clear();
             return image;
         },
         false, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The definition is built right before use, while its files in the shared folder are still
        // the ones it wrote.
        const ServiceTimeFacts facts = TimeOf(c.define());
        EXPECT_EQ(facts.hasTime, c.hasTime);
        EXPECT_EQ(facts.start, c.start);
        EXPECT_EQ(facts.end, c.end);
        EXPECT_EQ(facts.interval, c.interval);
        EXPECT_EQ(facts.units, c.units);
    }
}

// A TIME on the tiles selects the tile of that date; a time between two dates selects none, and
// one outside the series is refused.
TEST(EOSeries, ATimeOnTheTilesRendersTheTileOfThatDate) {
    SeriesService service(TilesService);
    // The request goes through AskServer directly, because Ask would prefix it with
    // DescribeEOCoverageSet.
    const std::string request =
        "service=WCS&version=1.0.0&request=GetCoverage&coverage=series&crs=EPSG:31985"
        "&bbox=288776.25,9110728.75,298722.75,9120760.75&width=50&height=50&format=GeoTIFF";
    // Without a time the whole mosaic.
    const Answer mosaic = wcstest::AskServer(service.Server(), request);
    ASSERT_EQ(mosaic.contentType, "image/tiff") << mosaic.body;
    struct Case {
        const char* time;
        const char* code;  // nullptr: an image
    };
    // The first time is an acquisition date. 25 March lies inside the series' period of 4 March to
    // 21 April but on no tile's date, so the combination is refused. 2002 lies outside the period,
    // which makes the value itself invalid.
    for (const Case& c : {Case{"2001-03-20T12:30:00Z", nullptr}, Case{"2001-03-25T00:00:00Z", "UnSupportedCombination"},
                          Case{"2002-01-01", "InvalidParameterValue"}}) {
        SCOPED_TRACE(c.time);
        const Answer answer = wcstest::AskServer(service.Server(), request + "&TIME=" + c.time);
        if (c.code == nullptr) {
            EXPECT_EQ(answer.contentType, "image/tiff") << answer.body;
            // An image alone would not show that TIME had an effect; it also has to differ from
            // the whole mosaic.
            EXPECT_NE(answer.body, mosaic.body);
        } else {
            // The report of version 1.0.0 carries its code in a code attribute, so ExpectReport,
            // which looks for exceptionCode, does not fit here.
            EXPECT_NE(answer.body.find(std::string("code=\"") + c.code + "\""), std::string::npos) << answer.body;
        }
    }
}

// --- selection

struct Trim {
    const char* axis;
    const char* low;
    const char* high;
};

// One selection, asked in both request forms. An empty described expects a document without
// entries, while nullptr expects a report.
struct SelectionCase {
    const char* eoId;
    std::vector<Trim> trims;
    const char* containment;
    const char* described;  // nullptr: the Time report
};

bool IsTime(const Trim& trim) { return std::string(trim.axis) == "phenomenonTime"; }

// Writes the trims as subset parameters: long with 10 and 20 becomes long(10,20), while a time
// becomes phenomenonTime("2000-06-01","2000-06-30").
std::string KvpOf(const SelectionCase& c) {
    std::string kvp = std::string("eoId=") + c.eoId + "&containment=" + c.containment;
    for (const Trim& trim : c.trims) {
        // Dates in double quotes, as the EO profile writes them.
        const std::string quote = IsTime(trim) ? "\"" : "";
        kvp += std::string("&subset=") + trim.axis + "(" + quote + trim.low + quote + "," + quote + trim.high +
               quote + ")";
    }
    return kvp;
}

std::string XmlOf(const SelectionCase& c) {
    std::string xml =
        "<wcseo:DescribeEOCoverageSet xmlns:wcseo=\"http://www.opengis.net/wcs/wcseo/1.0\" "
        "xmlns:wcs=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\" version=\"2.0.1\">";
    std::string ids = c.eoId;
    // Splits the list at its commas into one eoId element each. For "series,ds_series" the first
    // comma is at 6 and the second piece starts at 7; there find returns npos, which min turns
    // into the length 16, so the piece ends there and at becomes 17, which ends the loop.
    for (std::size_t at = 0, next; at <= ids.size(); at = next + 1) {
        next = std::min(ids.find(',', at), ids.size());
        xml += "<wcseo:eoId>" + ids.substr(at, next - at) + "</wcseo:eoId>";
    }
    // An empty containment is left out here but sent empty by KvpOf, so the two requests agree
    // only if both mean the default.
    if (*c.containment) xml += std::string("<wcseo:containment>") + c.containment + "</wcseo:containment>";
    // Dates stand without quotes in XML; the double quotes belong to the key-value form.
    for (const Trim& trim : c.trims)
        xml += std::string("<wcs:DimensionTrim><wcs:Dimension>") + trim.axis + "</wcs:Dimension><wcs:TrimLow>" +
               trim.low + "</wcs:TrimLow><wcs:TrimHigh>" + trim.high + "</wcs:TrimHigh></wcs:DimensionTrim>";
    return xml + "</wcseo:DescribeEOCoverageSet>";
}

void ExpectSelections(SeriesService& service, const std::vector<SelectionCase>& cases) {
    for (const SelectionCase& c : cases) {
        const std::string kvp = KvpOf(c);
        SCOPED_TRACE(kvp);
        const Answer asked = service.Ask(kvp);
        const Answer posted = service.Post(XmlOf(c));
        // Compared before the cases part, so reports have to match as well as documents. After
        // this it is enough to examine the key-value answer.
        EXPECT_EQ(posted.body, asked.body);
        if (c.described == nullptr) {
            ExpectReport(asked, "InvalidParameterValue", "Time");
            continue;
        }
        // A fatal failure leaves only this helper: the remaining cases are skipped, but the
        // calling test goes on.
        ASSERT_EQ(asked.contentType, "text/xml") << asked.body;
        EXPECT_EQ(Described(asked.body), c.described);
    }
}

// The tiles span 34.917W to 34.826W and 8.041S to 7.950S; landsat_0_0, the north-west tile,
// reaches to 34.871W and 7.997S.
TEST(EOSeries, TheTilesAreSelectedByIdentifierBoxAndTime) {
    SeriesService service(TilesService);
    // The box encloses the north-west tile but not the scene, which reaches on to 34.826W and
    // 8.041S. Since the entries stand for the whole series and not for single tiles, it overlaps
    // both entries and contains neither.
    const Trim aroundTile[] = {{"long", "-34.92", "-34.87"}, {"lat", "-8.0", "-7.94"}};
    const Trim aroundScene[] = {{"long", "-35", "-34.8"}, {"lat", "-8.1", "-7.9"}};
    const Trim beyondScene = {"long", "-34", "-33"};
    // Box and time must both hold: a time on an acquisition date does not help when the box lies
    // beyond the scene. The two also fail differently. A box that misses everything gives an empty
    // document, while a period wholly after the last acquisition, such as May 2001, gives the Time
    // report.
    ExpectSelections(service, {
        {"series,ds_series", {}, "", "series ds_series "},
        {"DS_SERIES", {}, "", "ds_series "},
        {"series,ds_series", {aroundTile[0], aroundTile[1]}, "overlaps", "series ds_series "},
        {"series,ds_series", {aroundTile[0], aroundTile[1]}, "contains", ""},
        {"series,ds_series", {aroundScene[0], aroundScene[1]}, "contains", "series ds_series "},
        {"series,ds_series", {beyondScene}, "", ""},
        // Within the acquisitions, and between two of them: the set's time holds both.
        {"series,ds_series", {{"phenomenonTime", "2001-03-10T00:00:00Z", "2001-03-25T00:00:00Z"}}, "",
         "series ds_series "},
        {"series,ds_series", {{"phenomenonTime", "2001-03-25", "2001-03-30"}}, "", "series ds_series "},
        {"ds_series", {{"phenomenonTime", "2001-03-20T12:30:00Z", "2001-03-20T12:30:00Z"}, beyondScene}, "", ""},
        {"series,ds_series", {{"phenomenonTime", "2001-05-01", "2001-06-01"}}, "", nullptr},
    });
}

// The cube covers 0E to 6E and 40N to 44N, its months the year 2000.
TEST(EOSeries, TheMonthlySlicesAreSelectedByIdentifierBoxAndTime) {
    SeriesService service(Monthly);
    // This box lies inside the cube, so it overlaps but cannot contain it; aroundCube exceeds the
    // cube by a degree on each side and does.
    const Trim aroundCell[] = {{"long", "2.1", "2.9"}, {"lat", "41.1", "41.9"}};
    const Trim aroundCube[] = {{"long", "-1", "7"}, {"lat", "39", "45"}};
    // A range needs only to meet the cube's time, which ends on 2001-01-01: mid-December to
    // February still selects, while one that starts on 2 January 2001 or ends in 1999 is refused.
    ExpectSelections(service, {
        {"series,ds_series", {}, "", "series ds_series "},
        {"ds_series,series", {aroundCell[0], aroundCell[1]}, "", "series ds_series "},
        {"series,ds_series", {aroundCell[0], aroundCell[1]}, "contains", ""},
        {"series,ds_series", {aroundCube[0], aroundCube[1]}, "contains", "series ds_series "},
        {"series,ds_series", {{"long", "10", "20"}}, "overlaps", ""},
        // The instant where January and February meet, a month, and a range that reaches past
        // the year's end.
        {"series,ds_series", {{"phenomenonTime", "2000-02-01T00:00:00Z", "2000-02-01T00:00:00Z"}}, "",
         "series ds_series "},
        {"series,ds_series", {{"phenomenonTime", "2000-06-01", "2000-06-30"}}, "", "series ds_series "},
        {"ds_series", {{"phenomenonTime", "2000-12-15", "2001-02-01"}}, "", "ds_series "},
        {"series,ds_series", {{"phenomenonTime", "1999-01-01", "1999-12-31"}}, "", nullptr},
        {"series", {{"phenomenonTime", "2001-01-02", "2001-02-01"}}, "", nullptr},
    });
    // The instant alone, as a single bound.
    EXPECT_EQ(Matched(service.Ask("eoId=series,ds_series&subset=phenomenonTime(\"2000-02-01T00:00:00Z\")").body), "2");
}

// --- the documents

// The period of the first dataset series: its begin and end positions.
std::string SeriesPeriod(const std::string& body) {
    // The trailing blank separates a single description, which has attributes, from the enclosing
    // DatasetSeriesDescriptions, whose name begins alike.
    const std::size_t series = body.find("<wcseo:DatasetSeriesDescription ");
    if (series == std::string::npos) return "none";
    // Cutting the text here keeps the periods of coverages written before the series from being
    // taken for its own.
    const std::string rest = body.substr(series);
    const std::vector<std::string> begins = ElementTexts(rest, "gml:beginPosition");
    const std::vector<std::string> ends = ElementTexts(rest, "gml:endPosition");
    if (begins.empty() || ends.empty()) return "none";
    return begins.front() + "/" + ends.front();
}

TEST(EOSeries, GoldenDocumentsOfBothSeriesAreSchemaValid) {
    ASSERT_TRUE(SchemaFolder()) << "OGC schema folder " << WCS_SCHEMA_DIR << " is absent";
    struct Case {
        const char* golden;
        Define define;
        const char* time;
        const char* period;
    };
    // The expected period is that of the whole series, not of the request: asking for March still
    // gives an end of 21 April, and the instant of 1 February still gives the full year.
    const Case cases[] = {
        {"eo_series_tiles.xml", TilesService, "phenomenonTime(\"2001-03-01\",\"2001-03-31\")",
         "2001-03-04T12:30:00Z/2001-04-21T12:30:00Z"},
        {"eo_series_monthly.xml", Monthly, "phenomenonTime(\"2000-02-01T00:00:00Z\")",
         "2000-01-01T00:00:00Z/2001-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // A fresh service for each definition, with its data in a temporary folder of its own.
        SeriesService service(c.define);
        const Answer answer = service.Ask(std::string("eoId=series,ds_series&subset=") + c.time);
        ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
        ExpectGolden(c.golden, answer.body);
        EXPECT_EQ(SeriesPeriod(answer.body), c.period);
        // What UnlistedErrors returns is reported error by error, with the path to the element,
        // and does not stop the checks on the sections below.
        const std::vector<SchemaError> errors = UnlistedErrors(
            ValidityErrors("local/wcs20-all.xsd", answer.body), "EOCoverageSetDescription201");
        for (const SchemaError& error : errors) ADD_FAILURE() << error.path << ": " << error.message;

        // The sections choose what is written; both entries are counted.
        const Answer series = service.Ask("eoId=series,ds_series&sections=DatasetSeriesDescriptions");
        EXPECT_EQ(Matched(series.body), "2");
        EXPECT_EQ(Described(series.body), "ds_series ");
        // Leaving out the coverage descriptions and the time subset must not change the period
        // written for the series.
        EXPECT_EQ(SeriesPeriod(series.body), c.period);
        const Answer coverages = service.Ask("eoId=series,ds_series&sections=CoverageDescriptions");
        EXPECT_EQ(Described(coverages.body), "series ");
    }
}

}  // namespace
