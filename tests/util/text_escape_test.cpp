// XmlEscape, the request-reference escape and SanitizeCoverageName.
#include "util/text_escape.h"

#include <gtest/gtest.h>

TEST(XmlEscape, EscapesMarkupAndReplacesForbiddenControls) {
    struct Case {
        std::u16string text, expected;
    };
    // Existing entities are escaped again, so applying XmlEscape twice changes the text. Tab, LF,
    // CR and 0x7F stay, while NUL, 0x01 and 0x1F each become U+FFFD. The explicit length 3 keeps
    // the embedded NUL, where a plain literal would end.
    const Case cases[] = {
        {u"a<b & \"c\"", u"a&lt;b &amp; &quot;c&quot;"},
        {u"it's > 2", u"it&apos;s &gt; 2"},
        {u"&amp;", u"&amp;amp;"},
        {u"", u""},
        {u"H\u00F6he \U0001F600", u"H\u00F6he \U0001F600"},
        {u"tab\tlf\ncr\r", u"tab\tlf\ncr\r"},
        {std::u16string(u"a\0b", 3) + u"\x01\x1F\x7F", u"a\uFFFDb\uFFFD\uFFFD\x7F"},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlEscape(c.text), c.expected);
}

TEST(EscapeAmpersands, OnlyTheAmpersandChanges) {
    EXPECT_EQ(EscapeAmpersands(u"<ows:Reference xlink:href=\"u?a=1&b=<2>\"/>"),
              u"<ows:Reference xlink:href=\"u?a=1&amp;b=<2>\"/>");
    EXPECT_EQ(EscapeAmpersands(u"&&"), u"&amp;&amp;");
}

TEST(SanitizeCoverageName, ReplacesEachOfTheTwentyFourCharacters) {
    EXPECT_EQ(SanitizeCoverageName(u"my layer:1/2"), u"my_layer_1_2");
    // One underscore per character: a run of 24 gives 24 underscores and is not collapsed, so the
    // length stays the same.
    EXPECT_EQ(SanitizeCoverageName(u"\\/:*?\"<>| #$%'&@;=^[]}{~"), std::u16string(24, u'_'));
    EXPECT_EQ(SanitizeCoverageName(u"dem_30m.v2-(a),b!+\u00E9"), u"dem_30m.v2-(a),b!+\u00E9");
    EXPECT_EQ(SanitizeCoverageName(u""), u"");
}
