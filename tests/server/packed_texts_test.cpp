// Packed texts read as the texts they were made from, alike ones once, across blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/packed_texts.h"

namespace {

struct Text {
    BSTR text;
    explicit Text(std::u16string_view value) : text(SysAllocStringView(value)) {}
    ~Text() { SysFreeString(text); }
};

}  // namespace

TEST(PackedTexts, ReadAsTheirTextsAndAlikeOnesOnce) {
    PackedTexts packed;
    EXPECT_EQ(packed.Pack(nullptr), nullptr);

    const std::u16string longText(40000, u'x');  // more than one block
    const std::vector<std::u16string> values = {u"", u"a", u"ab", u"abc", u"abcd", u"GeoTIFF,PNG", longText};
    std::vector<BSTR> first;
    for (const auto& value : values) {
        Text text(value);
        BSTR copy = packed.Pack(text.text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text.text);
        EXPECT_EQ(SysStringLen(copy), value.size());
        EXPECT_EQ(BstrView(copy), value);
        EXPECT_EQ(copy[value.size()], u'\0');
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy) % 4, 0u);
        first.push_back(copy);
    }
    // Enough further texts to fill several blocks leave the first ones as they were.
    for (int i = 0; i < 20000; ++i) {
        Text text(u"coverage_" + std::u16string(static_cast<std::size_t>(i % 50), u'n') + static_cast<char16_t>(u'a' + i % 26));
        packed.Pack(text.text);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        Text again(values[i]);
        EXPECT_EQ(packed.Pack(again.text), first[i]) << i;
        EXPECT_EQ(BstrView(first[i]), values[i]);
    }
    packed.Seal();
    Text after(u"abc");
    BSTR copy = packed.Pack(after.text);
    EXPECT_EQ(BstrView(copy), u"abc");
    EXPECT_EQ(BstrView(first[3]), u"abc");
}
