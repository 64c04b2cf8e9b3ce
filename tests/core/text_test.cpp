// ZoCore text pieces: wide scanning, narrow formatting, case folding, lists and owning types.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>

#include "host/com/utf.h"
#include "host/core/delimited_list.h"
#include "host/core/narrow_format.h"
#include "host/core/wide_compare.h"
#include "host/core/wide_scan.h"
#include "host/core/zo_string.h"

TEST(ScanWide, IntegersOutsideTheirTypeAreNotConverted) {
    struct Case {
        const char16_t* text;
        int converted;
        int value;
    };
    const Case cases[] = {
        {u"42", 1, 42},
        {u"  -17xyz", 1, -17},
        {u"+8", 1, 8},
        {u"2147483647", 1, INT_MAX},
        {u"-2147483648", 1, INT_MIN},
        {u"2147483648", 0, -1},
        {u"4294967297", 0, -1},
        {u"-2147483649", 0, -1},
        {u"99999999999999999999999", 0, -1},
        {u"abc", 0, -1},
        {u"-", 0, -1},
        {u"", -1, -1},
        {u"   ", -1, -1},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(ScanWide(c.text, u"%d", &value), c.converted) << Utf16ToUtf8(c.text);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(ScanWide(nullptr, u"%d", nullptr), -1);
}

TEST(ScanWide, UnsignedHexLongAndSeveralFields) {
    unsigned u = 0;
    EXPECT_EQ(ScanWide(u"4294967295", "%u", &u), 1);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(ScanWide(u"4294967296", "%u", &u), 0);
    long l = 0;
    EXPECT_EQ(ScanWide(u"4294967297", "%ld", &l), 1);
    EXPECT_EQ(l, 4294967297L);
    unsigned x = 0;
    EXPECT_EQ(ScanWide(u"0x1F", "%x", &x), 1);
    EXPECT_EQ(x, 31u);

    int a = 0, b = 0, consumed = 0;
    EXPECT_EQ(ScanWide(u"12, 34 rest", u"%d,%d%n", &a, &b, &consumed), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    EXPECT_EQ(consumed, 6);
    EXPECT_EQ(ScanWide(u"12;34", u"%d,%d", &a, &b), 1);
    EXPECT_EQ(ScanWide(u"5 6", u"%*d %d", &b), 1);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(ScanWide(u"123456", u"%3d%d", &a, &b), 2);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(b, 456);
}

TEST(ScanWide, FloatingPointFields) {
    struct Case {
        const char16_t* text;
        int converted;
        double value;
    };
    const Case cases[] = {
        {u"1.5", 1, 1.5}, {u"-0.25e2", 1, -25.0}, {u".5", 1, 0.5},
        {u"3.", 1, 3.0},  {u"7e", 1, 7.0},        {u"-1.7e308", 1, -1.7e308},
        {u"x1", 0, 0.0},  {u".", 0, 0.0},         {u"", -1, 0.0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ScanWide(c.text, u"%lf", &value), c.converted);
        EXPECT_EQ(value, c.value);
    }
    double inf = 0;
    EXPECT_EQ(ScanWide(u"-Infinity", u"%lf", &inf), 1);
    EXPECT_EQ(inf, -HUGE_VAL);
    float f = 0;
    EXPECT_EQ(ScanWide(u"2.5", u"%f", &f), 1);
    EXPECT_EQ(f, 2.5f);
}

TEST(FormatNarrow, SizesTheBufferFromTheFormattedLength) {
    std::string text;
    int length = FormatNarrow(&text, "%lf", -DBL_MAX);
    char expected[400];
    std::snprintf(expected, sizeof expected, "%lf", -DBL_MAX);
    EXPECT_GT(length, 300);
    EXPECT_EQ(length, int(text.size()));
    EXPECT_EQ(text, expected);

    EXPECT_EQ(FormatNarrowText("%.18g", 0.1), "0.100000000000000006");
    EXPECT_EQ(FormatNarrowText("%d|%s", 7, "x"), "7|x");
    EXPECT_EQ(FormatNarrowText("%s", ""), "");
    std::string big(100000, 'a');
    EXPECT_EQ(FormatNarrowText("<%s>", big.c_str()).size(), 100002u);
}

TEST(CaseFolding, OnlyAsciiLettersFold) {
    EXPECT_TRUE(EqualsIgnoreAsciiCase(u"GetCoverage", u"GETCOVERAGE"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"GetCoverage", u"GetCoverag"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00E9", u"\u00C9"));
    EXPECT_TRUE(
        EqualsIgnoreAsciiCase(std::string_view("Apartment"), std::string_view("aPARTMENT")));
    EXPECT_EQ(CompareIgnoreAsciiCase(u"abc", u"ABD"), -1);
    EXPECT_EQ(CompareIgnoreAsciiCase(u"ABC", u"ab"), 1);
    EXPECT_EQ(CompareIgnoreAsciiCase(u"Wcs", u"wCS"), 0);
    // Letters compare in lower case: "[" sorts before "A" as it does before "a".
    EXPECT_EQ(CompareIgnoreAsciiCase(u"[", u"A"), -1);
    EXPECT_TRUE(StartsWithIgnoreAsciiCase(u"urn:OGC:def", u"URN:ogc:"));
    EXPECT_FALSE(StartsWithIgnoreAsciiCase(u"ur", u"urn"));
    EXPECT_EQ(FindIgnoreAsciiCase(u"a&REQUEST=x", u"request"), 2u);
    EXPECT_EQ(FindIgnoreAsciiCase(u"abc", u"abcd"), std::u16string_view::npos);
}

TEST(DelimitedList, FlagsTrimBlanksAndDropEmptyItems) {
    struct Case {
        bool trim, skip;
        std::vector<std::u16string> items;
    };
    const std::u16string text = u" 1.0.0, ,2.0.1 ,,";
    const Case cases[] = {
        {false, false, {u" 1.0.0", u" ", u"2.0.1 ", u"", u""}},
        {true, false, {u"1.0.0", u"", u"2.0.1", u"", u""}},
        {false, true, {u" 1.0.0", u" ", u"2.0.1 "}},
        {true, true, {u"1.0.0", u"2.0.1"}},
    };
    for (const Case& c : cases) {
        zo::DelimitedList list(text, u',', c.trim, c.skip);
        std::vector<std::u16string> items(list.begin(), list.end());
        EXPECT_EQ(items, c.items) << c.trim << c.skip;
    }
    EXPECT_EQ(zo::DelimitedList(u"", u',').Count(), 0u);
    EXPECT_EQ(zo::DelimitedList(u"single", u',').Item(0), u"single");
}

TEST(OwningTypes, CopyMoveAndHandOut) {
    zo::String fromNull(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    zo::String text = zo::String::FromUtf8("H\xC3\xB6he");
    EXPECT_EQ(text, u"H\u00F6he");
    EXPECT_EQ(text.ToUtf8(), "H\xC3\xB6he");

    zo::BString name(u"WCS");
    zo::BString copy = name;
    EXPECT_NE(copy.Get(), name.Get());
    EXPECT_EQ(copy.View(), u"WCS");
    BSTR out = nullptr;
    ASSERT_EQ(copy.CopyTo(&out), S_OK);
    zo::BString owned = zo::BString::Attach(out);
    EXPECT_EQ(owned.View(), u"WCS");
    zo::BString moved = std::move(owned);
    EXPECT_TRUE(owned.IsNull());
    EXPECT_EQ(zo::BString().CopyTo(&out), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(name.CopyTo(nullptr), E_POINTER);

    zo::Variant value(u"1.1.0");
    zo::Variant duplicate = value;
    EXPECT_TRUE(duplicate.IsText());
    EXPECT_NE(duplicate.Get()->bstrVal, value.Get()->bstrVal);
    VARIANT raw;
    ASSERT_EQ(duplicate.Detach(&raw), S_OK);
    EXPECT_EQ(duplicate.Type(), VT_EMPTY);
    EXPECT_EQ(BstrView(raw.bstrVal), u"1.1.0");
    VariantClear(&raw);
    EXPECT_EQ(zo::Variant::FromBool(true).Get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(zo::Variant(LONG{5}).Text(), u"");
}

// Within the range of the target types, scanning reads exactly what the C library's narrow
// scanning reads from the same characters.
TEST(ScanWide, MatchesTheCLibraryWithinRange) {
    std::mt19937 random(7);
    const std::string alphabet = " +-0123456789.eExXpP,abInfNa\t";
    int mismatches = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (int i = int(random() % 8); i > 0; --i)
            text.push_back(alphabet[random() % alphabet.size()]);
        std::u16string wide = AsciiToUtf16(text);
        int a1 = 0, b1 = 0, a2 = 0, b2 = 0;
        unsigned u1 = 0, u2 = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool same = std::sscanf(text.c_str(), "%d,%d", &a1, &b1) ==
                        ScanWide(wide.c_str(), "%d,%d", &a2, &b2) &&
                    a1 == a2 && b1 == b2;
        same = same && std::sscanf(text.c_str(), "%x", &u1) == ScanWide(wide.c_str(), "%x", &u2) &&
               u1 == u2;
        same = same && std::sscanf(text.c_str(), "%i", &a1) == ScanWide(wide.c_str(), "%i", &a2) &&
               a1 == a2;
        int r1 = std::sscanf(text.c_str(), "%lf %lf", &x1, &y1);
        int r2 = ScanWide(wide.c_str(), "%lf %lf", &x2, &y2);
        auto equal = [](double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); };
        // Hex floating-point text is left out: the C library reads "0x." as 0 but "0x" as nothing.
        bool hex = text.find_first_of("xX") != std::string::npos;
        same = same && (hex || (r1 == r2 && equal(x1, x2) && equal(y1, y2)));
        if (!same && ++mismatches < 10) ADD_FAILURE() << "[" << text << "]";
    }
    EXPECT_EQ(mismatches, 0);
}
