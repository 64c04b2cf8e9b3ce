// Time texts: durations of every interval unit, units per day, dimension units, and the
// temporal fragments of each version over a small image service with a time description.

#include <gtest/gtest.h>

#include "documents/temporal_fragment.h"
#include "eo/time_units.h"
#include "host/core/class_ids.h"
#include "host/core/interfaces.h"
#include "host/core/zo_string.h"
#include "server/wcs_base_server.h"
#include "time_fakes.h"

namespace {

using docs2::TimeDescription;
using docs2::TimeImageService;

struct DurationCase {
    double interval;
    LONG unitCode;
    std::u16string pattern;
    std::string expected;
};

TEST(IntervalDuration, EveryUnitCodeAndPattern) {
    const DurationCase cases[] = {
        {1, 5, u"", "P1D"},
        {2, 7, u"", "P2M"},   // months
        {2, 3, u"", "PT2M"},  // minutes
        {30, 2, u"", "PT30S"},
        {0.5, 2, u"", "PT0.500000S"},
        {6, 4, u"", "PT6H"},
        {3, 8, u"", "P3Y"},
        // Not writable in their own unit as xs:duration: exactly in days or seconds.
        {1.5, 4, u"", "PT5400S"},
        {0.1, 4, u"", "PT360S"},
        {2.5, 3, u"", "PT150S"},
        {1.5, 5, u"", "PT129600S"},
        {2, 6, u"", "P14D"},
        {0.5, 6, u"", "PT302400S"},
        // Unit code below 1: the pattern gives the step.
        {0, 0, u"yyyymm", "P1M"},
        {0, 0, u"YYYY", "P1Y"},
        {0, -1, u"YyYyMmDd", "P1D"},
        {0, 0, u"YYYYMMDDHHMMSS", ""},
        {1, 1, u"YYYY", ""},
        {1, 9, u"", ""},
    };
    for (const DurationCase& c : cases)
        EXPECT_EQ(IntervalDuration(c.interval, c.unitCode, c.pattern), c.expected)
            << c.interval << " in unit " << c.unitCode;
}

TEST(UnitsPerDay, NamesIgnoreCase) {
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"Hours"), 24);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"HOURS"), 24);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"minutes"), 1440);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"Seconds"), 86400);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"Years"), 1.0 / 365);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"Months"), 1.0 / 30);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"Days"), 1);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u"Fortnights"), 1);
    EXPECT_DOUBLE_EQ(UnitsPerDay(u""), 1);
    // An interval of 6 hours is a quarter of a day.
    EXPECT_DOUBLE_EQ(6 / UnitsPerDay(u"Hours"), 0.25);
}

TEST(TimeAxis, StepsAndIntervalsInDays) {
    EXPECT_TRUE(IsTimeDimension(u"stdtime"));
    EXPECT_FALSE(IsTimeDimension(u"StdZ"));
    EXPECT_DOUBLE_EQ(IntervalInDays(6, u"Hours"), 0.25);
    EXPECT_DOUBLE_EQ(IntervalInDays(2, u"Days"), 2);
    // Two days in steps of 6 hours, and a remainder that is cut.
    EXPECT_EQ(TimeAxisSteps(41699.0, 41701.0, 6, u"Hours"), 8);
    EXPECT_EQ(TimeAxisSteps(41699.0, 41701.9, 1, u"days"), 2);
    EXPECT_EQ(TimeAxisSteps(41699.0, 41701.0, 0, u"Hours"), 0);
}

ComPtr<IPropertySet> Dimension(
    std::initializer_list<std::pair<std::u16string, std::u16string>> texts) {
    ComPtr<IPropertySet> set = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : texts) {
        zo::BString name(key);
        zo::Variant text(value);
        set->SetProperty(name.Get(), *text.Get());
    }
    return set;
}

TEST(DimensionUnit, UnitThenIntervalUnitThenFallback) {
    // The property names of the multidimensional information.
    auto both = Dimension({{std::u16string(kDimensionUnitProperty), u"Meters"},
                           {std::u16string(kDimensionIntervalUnitProperty), u"Hours"}});
    EXPECT_EQ(DimensionUnit(both.Get(), false, false), u"Meters");
    EXPECT_EQ(DimensionUnit(both.Get(), true, false), u"Hours");
    EXPECT_EQ(DimensionUnit(both.Get(), false, true), u"Hours");
    auto fallback = Dimension({{u"unit", u"Kelvin"}});
    EXPECT_EQ(DimensionUnit(fallback.Get(), false, false), u"Kelvin");
    auto none = Dimension({});
    EXPECT_EQ(DimensionUnit(none.Get(), false, false), u"UnKnown");
    ComPtr<IPropertySet> number = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    zo::BString key(u"unit");
    zo::Variant value(LONG{3});
    number->SetProperty(key.Get(), *value.Get());
    EXPECT_EQ(DimensionUnit(number.Get(), false, false), u"UnKnown");
}

TEST(DateText, OleDatesAsUtcText) {
    EXPECT_EQ(DateText(41699.5), "2014-03-01T12:00:00Z");
    EXPECT_EQ(DateText(0.0), "1899-12-30T00:00:00Z");
    EXPECT_EQ(DateText(-1.25), "1899-12-29T06:00:00Z");
    EXPECT_EQ(TimePositions(41699.5, 41730.0),
              "        <gml:beginPosition>2014-03-01T12:00:00Z</gml:beginPosition>\n"
              "        <gml:endPosition>2014-04-01T00:00:00Z</gml:endPosition>\n");
}

class TemporalFragmentTest : public ::testing::Test {
  protected:
    std::string Fragment(const TimeDescription& description, TemporalKind kind,
                         std::u16string_view version, std::u16string_view suffix = u"1") {
        m_server->m_serverObject = MakeComInterface<IServerObject, TimeImageService>(description);
        m_server->m_requestVersion.Assign(version);
        return TemporalFragment(*m_server, kind, suffix);
    }

    WCSBaseServer* m_server = new WCSBaseServer();
    ComPtr<IUnknown> m_owner = ComPtr<IUnknown>::Attach(m_server->NonDelegatingUnknown());
};

TEST_F(TemporalFragmentTest, VersionsSpellTheElementNames) {
    TimeDescription time;
    EXPECT_EQ(Fragment(time, TemporalKind::Domain, u"1.0.0"),
              "    <temporalDomain>\n"
              "      <timePeriod>\n"
              "        <beginPosition>2014-03-01T12:00:00Z</beginPosition>\n"
              "        <endPosition>2014-04-01T00:00:00Z</endPosition>\n"
              "        <timeResolution>P1D</timeResolution>\n"
              "      </timePeriod>\n"
              "    </temporalDomain>\n");
    EXPECT_EQ(Fragment(time, TemporalKind::Domain, u"1.1.1"),
              "    <TemporalDomain>\n"
              "      <TimePeriod>\n"
              "        <BeginPosition>2014-03-01T12:00:00Z</BeginPosition>\n"
              "        <EndPosition>2014-04-01T00:00:00Z</EndPosition>\n"
              "        <TimeResolution>P1D</TimeResolution>\n"
              "      </TimePeriod>\n"
              "    </TemporalDomain>\n");
    EXPECT_EQ(Fragment(time, TemporalKind::Period, u"2.0.1", u"ds_2"),
              "      <gml:TimePeriod gml:id=\"tp_ds_2\">\n"
              "        <gml:beginPosition>2014-03-01T12:00:00Z</gml:beginPosition>\n"
              "        <gml:endPosition>2014-04-01T00:00:00Z</gml:endPosition>\n"
              "      </gml:TimePeriod>\n");
    // The instant is the end of the extent.
    EXPECT_EQ(Fragment(time, TemporalKind::Instant, u"2.0.1"),
              "      <gml:TimeInstant gml:id=\"ti_1\">\n"
              "        <gml:timePosition>2014-04-01T00:00:00Z</gml:timePosition>\n"
              "      </gml:TimeInstant>\n");
}

TEST_F(TemporalFragmentTest, NoDurationLeavesTheResolutionOut) {
    TimeDescription time;
    time.unitCode = 0;
    time.pattern = u"YYYYMMDDHHMMSS";
    std::string fragment = Fragment(time, TemporalKind::Domain, u"1.1.0");
    EXPECT_EQ(fragment.find("TimeResolution"), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("<BeginPosition>"), std::string::npos);
}

TEST_F(TemporalFragmentTest, IdsThatAreNoNamesAreMended) {
    TimeDescription time;
    std::string fragment = Fragment(time, TemporalKind::Period, u"2.0.1", u"a(b),c");
    EXPECT_NE(fragment.find("gml:id=\"tp_a_b__c\""), std::string::npos) << fragment;
}

TEST_F(TemporalFragmentTest, MissingPiecesGiveNothing) {
    TimeDescription noTime;
    noTime.hasTime = false;
    TimeDescription noExtent;
    noExtent.hasExtent = false;
    TimeDescription openEnd;
    openEnd.hasEnd = false;
    for (const TimeDescription& time : {noTime, noExtent, openEnd})
        for (TemporalKind kind :
             {TemporalKind::Domain, TemporalKind::Period, TemporalKind::Instant})
            EXPECT_EQ(Fragment(time, kind, u"2.0.1"), "");
    // A service object that is no image service (a map service) has no time at all.
    m_server->m_serverObject.Reset();
    EXPECT_EQ(TemporalFragment(*m_server, TemporalKind::Period, u"1"), "");
}

}  // namespace
