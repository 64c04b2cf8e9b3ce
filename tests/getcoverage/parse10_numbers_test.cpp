#include <gtest/gtest.h>

#include <cmath>

#include "getcoverage/parse10_numbers.h"

namespace {

TEST(LenientNumbers, IntegersTakeTheLeadingDigits) {
    struct Case {
        std::u16string text;
        std::int32_t value;
        bool overflow;
    };
    const Case cases[] = {
        {u"100", 100, false},  {u" 42px", 42, false}, {u"", 0, false},
        {u"abc", 0, false},    {u"-5", -5, false},    {u"12.9", 12, false},
        {u"2147483647", 2147483647, false},           {u"2147483648", 0, true},
        {u"1000000000000", 0, true},                  {u"-2147483648", -2147483647 - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const LenientInteger read = ReadLenientInteger(c.text);
        EXPECT_EQ(read.overflow, c.overflow);
        if (!c.overflow) {
            EXPECT_EQ(read.value, c.value);
        }
    }
}

TEST(LenientNumbers, DecimalsAndNonFiniteValues) {
    EXPECT_DOUBLE_EQ(ReadLenientDouble(u"0.5"), 0.5);
    EXPECT_DOUBLE_EQ(ReadLenientDouble(u" +2.5e1x"), 25.0);
    EXPECT_DOUBLE_EQ(ReadLenientDouble(u"x"), 0.0);
    EXPECT_DOUBLE_EQ(ReadLenientDouble(u""), 0.0);
    EXPECT_TRUE(std::isnan(ReadLenientDouble(u"nan")));
    EXPECT_TRUE(std::isinf(ReadLenientDouble(u"-inf")));
    EXPECT_TRUE(std::isinf(ReadLenientDouble(u"1e999")));
}

TEST(LenientNumbers, BboxPatternStopsAtTheFirstGap) {
    ScannedNumbers full = ScanNumbers(u"0,1.5,10,20", 4, u',');
    EXPECT_EQ(full.converted, 4);
    EXPECT_EQ(full.values, (std::array<double, 4>{0, 1.5, 10, 20}));

    ScannedNumbers partial = ScanNumbers(u"1,2,,4", 4, u',');
    EXPECT_EQ(partial.converted, 2);
    EXPECT_EQ(partial.values, (std::array<double, 4>{1, 2, 0, 0}));

    EXPECT_EQ(ScanNumbers(u"1 ,2", 4, u',').converted, 1);
    EXPECT_FALSE(ScanNumbers(u"0,0,nan,10", 4, u',').AllFinite());

    ScannedNumbers pos = ScanNumbers(u"  99   49 ", 2, u' ');
    EXPECT_EQ(pos.converted, 2);
    EXPECT_EQ(pos.values[0], 99);
    EXPECT_EQ(pos.values[1], 49);
}

TEST(LenientNumbers, SizeFromResolution) {
    EXPECT_EQ(SizeFromResolution(10, 0.5), 20);  // 20.6
    EXPECT_EQ(SizeFromResolution(10, 0.3), 33);  // 33.93
    EXPECT_FALSE(SizeFromResolution(10, 1e-12));
    EXPECT_FALSE(SizeFromResolution(0.1, 10));
    EXPECT_FALSE(SizeFromResolution(10, std::nan("")));
}

}  // namespace
