/*
 * Checks how a time object turns a text and a shape code into an instant, read back as UTC text or
 * as an OLE day number. Parse makes a fresh object on each call, so no table row sees a value left
 * by another. The last test feeds the parser from SplitTimeParameter and TimeFormatCode, so
 * classifier and parser have to agree on the shapes.
 */
#include <cmath>
#include <string>

#include "getcoverage/coverage_request.h"
#include "getcoverage/request_time.h"
#include "time_fixture.h"

namespace {

using timetest::Create;

// Parses text into a fresh time object; "<refused>" when the parser refuses it.
std::string Parse(const char16_t* text, LONG shape) {
    auto time = Create<ITime>(CLSID_Time);
    // Only S_OK counts as success, so another success code would read as a refusal too. The
    // temporary BString lives until the call has returned, which keeps the pointer from Get valid.
    if (time->ParseTimeText(zo::BString(text).Get(), shape) != S_OK) return "<refused>";
    return timetest::Text(time.Get());
}

// Parts the text leaves out fall back to their lowest value, so 2010 becomes midnight on 1
// January. The result is read to whole seconds: 30.25 comes back as 30 and 30.75 as 31.
TEST(TimeText, ParsesEveryClassifiedShape) {
    struct Case {
        const char16_t* text;
        LONG shape;
        const char* expected;
    };
    const Case cases[] = {
        {u"2010", kTimeTextYear, "2010-01-01T00:00:00Z"},
        {u"2010-05", kTimeTextYearMonth, "2010-05-01T00:00:00Z"},
        {u"2010-05-17", kTimeTextDate, "2010-05-17T00:00:00Z"},
        {u"2010-05-17 ", kTimeTextDate, "2010-05-17T00:00:00Z"},
        {u"2010-05-17 13", kTimeTextHours, "2010-05-17T13:00:00Z"},
        {u"2010-05-17 13:45", kTimeTextMinutes, "2010-05-17T13:45:00Z"},
        {u"2010-05-17 13:45:30", kTimeTextSeconds, "2010-05-17T13:45:30Z"},
        {u"2010-05-17 13:45:30 ", kTimeTextSeconds, "2010-05-17T13:45:30Z"},
        {u" 2010-05-17  13:45:30 ", kTimeTextSeconds, "2010-05-17T13:45:30Z"},
        {u"2010-05-17T13:45:30Z", kTimeTextSeconds, "2010-05-17T13:45:30Z"},
        {u"2010-5-7 3:4:5", kTimeTextSeconds, "2010-05-07T03:04:05Z"},
        {u"2010-05-17 13:45:30.25", kTimeTextFractionalSeconds, "2010-05-17T13:45:30Z"},
        {u"2010-05-17 13:45:30.75 ", kTimeTextFractionalSeconds, "2010-05-17T13:45:31Z"},
        {u"2012-02-29", kTimeTextDate, "2012-02-29T00:00:00Z"},
        {u"1800-01-01 18:00:00", kTimeTextSeconds, "1800-01-01T18:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zo::String(c.text).ToUtf8());
        EXPECT_EQ(Parse(c.text, c.shape), c.expected);
    }
}

// The shape has to fit in both directions: a date alone fails as seconds, and a full time fails as
// a date. The rows with codes 0 and 7 use a text that parses as kTimeTextSeconds above, so the
// code alone causes the refusal. Days are checked against month and leap year: 2011-02-29 fails
// while 2012-02-29 parses.
TEST(TimeText, RefusesTextsThatDoNotHaveTheirShape) {
    struct Case {
        const char16_t* text;
        LONG shape;
    };
    const Case cases[] = {
        {u"", kTimeTextYear},
        {u"abc", kTimeTextYear},
        {u"201", kTimeTextYear},
        {u"20100", kTimeTextYear},
        {u"2010-05", kTimeTextYear},
        {u"2010-13", kTimeTextYearMonth},
        {u"2010-00", kTimeTextYearMonth},
        {u"2010-02-30", kTimeTextDate},
        {u"2011-02-29", kTimeTextDate},
        {u"2010-05-17", kTimeTextSeconds},
        {u"2010-05-17 13:45:30", kTimeTextDate},
        {u"2010-05-17 24", kTimeTextHours},
        {u"2010-05-17 13:60", kTimeTextMinutes},
        {u"2010-05-17 13:45:60", kTimeTextSeconds},
        {u"2010-05-17 13:45:30", kTimeTextFractionalSeconds},
        {u"2010-05-17 13:45:30.", kTimeTextFractionalSeconds},
        {u"2010-05-17 13:45:30+01:00", kTimeTextSeconds},
        {u"2010-05-17 13:45:30", 0},
        {u"2010-05-17 13:45:30", 7},
        {u"0099-12-31", kTimeTextDate},  // before the first OLE date
        {u"2010-05-17X13", kTimeTextHours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zo::String(c.text).ToUtf8());
        EXPECT_EQ(Parse(c.text, c.shape), "<refused>");
    }
}

// 41699.5 is noon on 2014-03-01. A parser that stored year and month before finding that February
// has no day 30 would fail here.
TEST(TimeText, RefusalKeepsTheValue) {
    auto time = timetest::TimeAt(41699.5);
    EXPECT_EQ(time->ParseTimeText(zo::BString(u"2010-02-30").Get(), kTimeTextDate), E_INVALIDARG);
    EXPECT_EQ(timetest::Text(time.Get()), "2014-03-01T12:00:00Z");
}

// Before day zero, 1899-12-30, the whole part of an OLE date counts days backwards while the
// fraction still counts forward from midnight. So 06:00 on 1899-12-29 is day -1 with 0.25 of a
// day, written -1.25 and not -0.75.
TEST(TimeText, ParsedDatesAreExactOleDates) {
    struct Case {
        const char16_t* text;
        LONG shape;
        DATE date;
    };
    const Case cases[] = {
        {u"2014-03-01 12:00:00", kTimeTextSeconds, 41699.5},
        {u"1899-12-30", kTimeTextDate, 0.0},
        {u"1899-12-29 06:00:00", kTimeTextSeconds, -1.25},
        {u"1899-12-29 18", kTimeTextHours, -1.75},
        {u"1900-01-01 12:00", kTimeTextMinutes, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zo::String(c.text).ToUtf8());
        auto time = Create<ITime>(CLSID_Time);
        ASSERT_EQ(time->ParseTimeText(zo::BString(c.text).Get(), c.shape), S_OK);
        // No row expects 99.0, so a getter that returns S_OK without writing is caught.
        DATE date = 99.0;
        ASSERT_EQ(time->get_OleDate(&date), S_OK);
        EXPECT_DOUBLE_EQ(date, c.date);
    }
}

// What the time parameter's classification hands over, the time value accepts.
TEST(TimeText, AcceptsWhatTheTimeParameterClassifies) {
    struct Case {
        const char16_t* parameter;
        const char* start;
    };
    // A range or a list counts by its first instant, so 2010-01-01/2010-12-31 gives 2010-01-01.
    const Case cases[] = {
        {u"2010-05-01T00:00:00Z", "2010-05-01T00:00:00Z"},
        {u"2010-05-01T10:20:30.5Z", "2010-05-01T10:20:31Z"},
        {u"2010-05-01T10:20Z", "2010-05-01T10:20:00Z"},
        {u"2010-05-01T10", "2010-05-01T10:00:00Z"},
        {u"2010-05-01", "2010-05-01T00:00:00Z"},
        {u"2010-05", "2010-05-01T00:00:00Z"},
        {u"2010", "2010-01-01T00:00:00Z"},
        {u"2010-01-01/2010-12-31", "2010-01-01T00:00:00Z"},
        {u"2010-01-01T06:00:00Z,2011-01-01", "2010-01-01T06:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zo::String(c.parameter).ToUtf8());
        const auto parts = SplitTimeParameter(c.parameter);
        ASSERT_TRUE(parts.has_value());
        const std::u16string start = parts->start;
        EXPECT_EQ(Parse(start.c_str(), TimeFormatCode(start)), c.start);
    }
}

}  // namespace
