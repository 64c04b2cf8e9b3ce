/*
 * Checks how a time object stores, formats and compares OLE dates, which count days from
 * 1899-12-30 with the time of day as the fraction. Each table row goes through put_OleDate, then
 * through QueryTimeString or Compare, so storing and reading are tested together. Negative dates
 * get special attention: their whole part counts back in days while the fraction still runs
 * forward.
 */
#include <cmath>
#include <limits>

#include "time_fixture.h"

namespace {

using timetest::TextOf;
using timetest::TimeAt;

TEST(OleDate, ConvertsToCalendarTime) {
    struct Case {
        DATE date;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "1899-12-30T00:00:00Z"},
        {1.0, "1899-12-31T00:00:00Z"},
        {2.5, "1900-01-01T12:00:00Z"},
        {60.0, "1900-02-28T00:00:00Z"},  // no phantom 1900-02-29
        {61.0, "1900-03-01T00:00:00Z"},
        {36526.0, "2000-01-01T00:00:00Z"},
        {41699.5, "2014-03-01T12:00:00Z"},
        {40299.75, "2010-05-01T18:00:00Z"},
        // Before the epoch the fraction still counts forward from midnight.
        {-0.5, "1899-12-30T12:00:00Z"},
        {-1.0, "1899-12-29T00:00:00Z"},
        {-1.25, "1899-12-29T06:00:00Z"},
        {-1.75, "1899-12-29T18:00:00Z"},
        {-36522.0, "1800-01-01T00:00:00Z"},
        {-657434.0, "0100-01-01T00:00:00Z"},
        {2958465.0, "9999-12-31T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(TextOf(c.date), c.text);
    }
}

TEST(OleDate, RoundsToTheNearestSecondWithCarry) {
    // One second as a fraction of a day. The offsets stay clear of the half-second mark, apart
    // from the row that tests the half itself. In the sixth row the whole part is -1 and the
    // fraction just under one, so rounding moves forward into December 30.
    constexpr double second = 1.0 / 86400.0;
    struct Case {
        DATE date;
        const char* text;
    };
    const Case cases[] = {
        {1.0 + 0.4 * second, "1899-12-31T00:00:00Z"},
        {1.0 + 0.6 * second, "1899-12-31T00:00:01Z"},
        {1.0 - 0.4 * second, "1899-12-31T00:00:00Z"},      // 23:59:59.6 carries into the next day
        {36892.0 - 0.3 * second, "2001-01-01T00:00:00Z"},  // and into the next year
        {-1.0 - 0.4 * second, "1899-12-29T00:00:00Z"},
        {-1.0 - (1.0 - 0.4 * second), "1899-12-30T00:00:00Z"},  // 1899-12-29 23:59:59.6
        {-1.25 - 30.5 * second, "1899-12-29T06:00:31Z"},        // halves round up
        {-1.25 - 30.4 * second, "1899-12-29T06:00:30Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(TextOf(c.date), c.text);
    }
}

TEST(OleDate, RefusesDatesOutsideTheRange) {
    // The finite limits lie one day beyond the accepted ends, -657434 and 2958465.
    const DATE refused[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            -657435.0,
                            2958466.0,
                            1e300};
    // One object serves all refusals, so the value 12.0 must survive each of them: a refused date
    // leaves the stored one untouched.
    auto time = TimeAt(12.0);
    for (DATE date : refused) {
        SCOPED_TRACE(date);
        EXPECT_EQ(time->put_OleDate(date), E_INVALIDARG);
        DATE kept = 0.0;
        ASSERT_EQ(time->get_OleDate(&kept), S_OK);
        EXPECT_EQ(kept, 12.0);
    }
    // The last second of 9999 is a valid date but cannot round up into year 10000.
    auto last = TimeAt(2958465.0 + 86399.6 / 86400.0);
    // Storing succeeds, as TimeAt expects; only formatting fails, because 23:59:59.6 would round
    // to the next midnight.
    EXPECT_EQ(timetest::Text(last.Get()), "<failed>");
}

TEST(OleDate, FormatsPatternFields) {
    const DATE date = 38415.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0;  // 2005-03-04 05:06:07
    auto time = TimeAt(date);
    struct Case {
        const char16_t* pattern;
        const char* text;
    };
    // A doubled letter pads with zeros and a single one does not, so March is 03 or 3. Characters
    // that are not fields, such as brackets, are copied through.
    const Case cases[] = {
        {u"yyyy-MM-ddTHH:mm:ssZ", "2005-03-04T05:06:07Z"},
        {u"yyyyMMdd", "20050304"},
        {u"d/M/yy H:m:s", "4/3/05 5:6:7"},
        {u"[yyyy] at HH", "[2005] at 05"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(timetest::Text(time.Get(), c.pattern));
        EXPECT_EQ(timetest::Text(time.Get(), c.pattern), c.text);
    }
}

TEST(OleDate, ComparesAlongTheTimeLine) {
    // -1.5 (1899-12-29 12:00) is later than -1.25 (06:00) although it is the smaller number.
    struct Case {
        DATE a;
        DATE b;
        LONG order;
    };
    // Dates -0.5 and 0.5 both mean noon on 1899-12-30, so they compare as equal.
    const Case cases[] = {{-1.5, -1.25, 1}, {-1.25, -1.5, -1}, {-1.0, -0.5, -1},
                          {-0.5, 0.5, 0},   {2.0, 1.5, 1},     {3.0, 3.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        // Starts at a value Compare does not return in these cases, so an unwritten result fails
        // the check.
        LONG order = 7;
        ASSERT_EQ(TimeAt(c.a)->Compare(TimeAt(c.b).Get(), &order), S_OK);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
