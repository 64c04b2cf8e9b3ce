// ZoCore text pieces: narrow formatting, case folding, lists and owning types.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>

#include "host/com/utf.h"
#include "host/core/delimited_list.h"
#include "host/core/narrow_format.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"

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

