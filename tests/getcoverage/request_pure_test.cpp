#include <gtest/gtest.h>

#include "getcoverage/coverage_request.h"
#include "getcoverage/request_time.h"

namespace {

TEST(ParseInterpolation, MapsNamesWithoutRegardToCase) {
    struct Case {
        std::u16string name;
        InterpolationCode code;
    };
    const Case cases[] = {
        {u"bicubic", 2},          {u"CUBIC", 2},        {u"Bilinear", 1},
        {u"linear", 1},           {u"nearest", 0},      {u"Nearest Neighbor", 0},
        {u"Nearest-Neighbor", 0}, {u"NEAREST-NEIGHBOR", 0}, {u"lanczos", -1},
        {u"nearest_neighbor", -1}, {u" nearest", -1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(ParseInterpolation(c.name), c.code);
    }
}

TEST(ParseInterpolation, EmptyNameBecomesNearestForTheCaller) {
    std::u16string name;
    EXPECT_EQ(ParseInterpolation(name), kInterpolationNearest);
    EXPECT_EQ(name, u"nearest");
}

TEST(TimeFormatCode, ClassifiesBlankedTimeTexts) {
    struct Case {
        std::u16string text;
        std::int32_t code;
    };
    const Case cases[] = {
        {u"2010", 18},
        {u"2010-05", 5},
        {u"2010-05-01", 4},
        {u"2010-05-01 ", 4},  // "2010-05-01Z"
        {u"2010-05-01 10", 3},
        {u"2010-05-01 10:30", 2},
        {u"2010-05-01 00:00:00 ", 1},  // "2010-05-01T00:00:00Z"
        {u"2010-05-01 00:00:00.250 ", 6},
        {u"", 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(TimeFormatCode(c.text), c.code);
    }
}

TEST(SplitTimeParameter, InstantsPeriodsAndRefusals) {
    auto instant = SplitTimeParameter(u"2010-05-01T00:00:00Z");
    ASSERT_TRUE(instant);
    EXPECT_EQ(instant->start, u"2010-05-01 00:00:00 ");
    EXPECT_FALSE(instant->end);
    EXPECT_EQ(TimeFormatCode(instant->start), 1);

    auto list = SplitTimeParameter(u"2010-01-01,2011-01-01");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->start, u"2010-01-01");
    EXPECT_FALSE(list->end);

    auto period = SplitTimeParameter(u"2010-01-01/2010-12-31/P1D");
    ASSERT_TRUE(period);
    EXPECT_EQ(period->start, u"2010-01-01");
    ASSERT_TRUE(period->end);
    EXPECT_EQ(*period->end, u"2010-12-31");

    EXPECT_FALSE(SplitTimeParameter(u"2010/2011/P1Y/x"));
    EXPECT_FALSE(SplitTimeParameter(u"/2011"));
    EXPECT_FALSE(SplitTimeParameter(u",2011"));
}

}  // namespace
