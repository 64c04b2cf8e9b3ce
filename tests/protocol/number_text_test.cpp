// The strict reading of request numbers: one complete number or none.
#include <gtest/gtest.h>

#include <cmath>

#include "host/com/utf.h"
#include "protocol/number_text.h"

namespace {

TEST(NumberText, ANumberIsTheWholeText) {
    struct Case {
        std::u16string text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {u"0.5", 0.5},        {u" 42 ", 42},        {u"+2.5e1", 25},      {u"-.5", -0.5},
        {u"7.", 7},           {u"1E-3", 0.001},     {u"", {}},            {u" ", {}},
        {u"abc", {}},         {u"60abc", {}},       {u"5.8abc", {}},      {u"1e", {}},
        {u"1e+", {}},         {u".", {}},           {u"+-1", {}},         {u"1 2", {}},
        {u"0x10", {}},        {u"nan", {}},         {u"inf", {}},         {u"-infinity", {}},
        {u"1e999", {}},       {u"1,5", {}},         {u"\u0661", {}},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(ReadNumber(c.text), c.value);
    }
}

TEST(NumberText, WholeNumbersMayCarryAZeroFractionOrAnExponent) {
    struct Case {
        std::u16string text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {u"256", 256},          {u"256.0", 256},        {u"2.56e2", 256},       {u"-5", -5},
        {u"2147483647", 2147483647},                    {u"-2147483648", -2147483647 - 1},
        {u"2147483648", {}},    {u"1e12", {}},          {u"12.5", {}},          {u"60abc", {}},
        {u"99999999999", {}},   {u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(ReadWholeNumber(c.text), c.value);
    }
}

TEST(NumberText, LeadingIntegersIgnoreWhatFollows) {
    struct Case {
        std::u16string text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {u"12", 12},            {u"12 rest", 12},       {u"\t\n -7x", -7},    {u"+5", 5},
        {u"3.9", 3},            {u"007", 7},            {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},              {u"2147483648", {}},    {u"-2147483649", {}},
        {u"99999999999999999999999", {}},               {u"4294967297", {}},    {u"", {}},
        {u" ", {}},             {u"-", {}},             {u"+-1", {}},           {u"x12", {}},
        {u"0x1F", 0},           {u"\u0661", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(ReadLeadingInteger(c.text), c.value);
    }
}

TEST(NumberText, ListsOfNumbers) {
    EXPECT_EQ(ReadNumberList(u"0,1.5,10,20", u','), (std::vector<double>{0, 1.5, 10, 20}));
    EXPECT_EQ(ReadNumberList(u"10, 48 ,14,50", u','), (std::vector<double>{10, 48, 14, 50}));
    EXPECT_EQ(ReadNumberList(u"  99   49 ", u' '), (std::vector<double>{99, 49}));
    EXPECT_EQ(ReadNumberList(u"1\t2\n3", u' '), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(ReadNumberList(u"1,2,,4", u','));
    EXPECT_FALSE(ReadNumberList(u"1,2,", u','));
    EXPECT_FALSE(ReadNumberList(u"1,2x", u','));
    EXPECT_FALSE(ReadNumberList(u"", u' '));
}

}  // namespace
