// The streaming XML writer, the number formatters and the response writer's shared writes.
#include "util/xml_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <vector>

#include "host/core/zo_locale.h"
#include "server/response_writer.h"
#include "util/xml_numbers.h"

namespace {

// Compares the exact bytes that the XML writer, the number formatters and the response buffer
// produce. The writer tests send everything through a StringSink into one string, so a moved space
// or a changed line end fails them. A scope writes its end tag when it is destroyed, so the inner
// braces are part of the expected output and the comparison must come after the outermost one
// closes. The response test is one running sequence in which each size and content depends on the
// writes before it.
TEST(XmlWriter, ScopesNestAndCloseThemselvesAtTheirIndentation) {
    std::string text;
    StringSink sink(text);
    // The 2 is the starting indentation: the root tag sits at 2, its children at 4 and the text
    // inside the box at 6.
    XmlWriter xml(sink, 2);
    {
        XmlScope summary(xml, "wcs:CoverageSummary", {{"a", "1"}});
        xml.Element("wcs:CoverageId", u"dem");
        xml.EmptyElement("ows:Exception", {{"locator", u"x"}});
        {
            XmlScope box(xml, "ows:BoundingBox");
            xml.TextLine("a<b");
        }
        // Writes the indentation and the tag but no line end, so the raw text follows on the same
        // line. The calls after it add just their own characters, without indentation.
        xml.StartTagOpen("gml:pos");
        xml.Raw("1 2");
        xml.LineFeed();
        xml.Tab();
        xml.CrLf();
    }
    EXPECT_EQ(text,
              "  <wcs:CoverageSummary a=\"1\">\n"
              "    <wcs:CoverageId>dem</wcs:CoverageId>\n"
              "    <ows:Exception locator=\"x\"/>\n"
              "    <ows:BoundingBox>\n"
              "      a&lt;b\n"
              "    </ows:BoundingBox>\n"
              "    <gml:pos>1 2\n"
              "\t\r\n"
              "  </wcs:CoverageSummary>\n");
}

// The documents' odd lines: each layout, shift and prefix moves only the lines it names, and the
// indentation is back where it was after every block.
TEST(XmlWriter, OddLinesMoveOnlyTheirOwnLines) {
    std::string text;
    StringSink sink(text);
    XmlWriter xml(sink);
    const std::vector<XmlAttribute> built = {{"b", "1"}, {"c", u"&"}};
    {
        XmlScope root(xml, XmlScope::StartWritten{}, "r");
        {
            // A step of 0 keeps the child at the indentation of its parent, here 2.
            XmlScope flat(xml, "flat", {}, {.step = 0});
            xml.EmptyElement("f");
        }
        {
            // The child moves to 2 + 4 = 6 spaces, and the end tag, shifted by -1, to 1.
            XmlScope off(xml, "off", built, {.step = 4, .end = -1});
            xml.EmptyElement("o");
        }
        {
            // The single space replaces the line end after the start tag. The shift takes the
            // inner indentation from 4 back to 2, so three spaces stand before the x element.
            XmlScope open(xml, "open", {}, {.afterStart = " "});
            XmlShift back(xml, -kXmlStep);
            xml.MarkupLineCrLf("<x/>");
        }
        // Replaces the indentation of the next line only: q is back at two spaces.
        xml.LinePrefix("\t ");
        xml.Element("p", "v");
        xml.Element("q", "w");
    }
    EXPECT_EQ(text,
              "  <flat>\n"
              "  <f/>\n"
              "  </flat>\n"
              "  <off b=\"1\" c=\"&amp;\">\n"
              "      <o/>\n"
              " </off>\n"
              "  <open>   <x/>\r\n"
              "  </open>\n"
              "\t <p>v</p>\n"
              "  <q>w</q>\n"
              "</r>\n");
}

TEST(XmlWriter, OneEscapingRuleForTextAndAttributes) {
    std::string text;
    StringSink sink(text);
    XmlWriter xml(sink);
    // The control character 1 becomes U+FFFD, while tab, line feed and apostrophe pass unchanged.
    const std::u16string hostile = u"a<b & \"c\" 'd' \u00E9\x01\t\n";
    xml.Element("t", hostile, {{"v", hostile}});
    EXPECT_EQ(text,
              "<t v=\"a&lt;b &amp; &quot;c&quot; 'd' \xC3\xA9\xEF\xBF\xBD\t\n\">"
              "a&lt;b &amp; &quot;c&quot; 'd' \xC3\xA9\xEF\xBF\xBD\t\n</t>\n");
    // A lone surrogate cannot reach the document as such.
    std::u16string lone = u"x";
    lone.push_back(char16_t(0xD800));
    EXPECT_EQ(XmlEscapeUtf8(lone), "x\xEF\xBF\xBD");
    EXPECT_EQ(XmlEscapeUtf8(std::string_view("a>b")), "a&gt;b");
}

TEST(XmlNumbers, OneFormatterPerFormatWhateverTheLocale) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {FormatG18(0.1), "0.100000000000000006"},
        {FormatG18(-180), "-180"},
        {FormatG18(1e-300), "1.00000000000000003e-300"},
        {FormatG15(12.3456789012345678), "12.3456789012346"},
        {FormatInt(-2147483648LL), "-2147483648"},
        {FormatLf(0.5), "0.500000"},
        {FormatF(-3.25), "-3.250000"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
    // A huge fixed number is written whole.
    std::string huge = FormatLf(-1.7e308);
    // 309 integer digits, the sign, the point and six decimals make 317. The digits start with 169
    // because the nearest double lies just below 1.7e308.
    EXPECT_EQ(huge.size(), 317u);
    EXPECT_EQ(huge.substr(0, 4), "-169");
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
    EXPECT_EQ(FormatG18(std::numeric_limits<double>::infinity()), "inf");
}

TEST(ResponseWriter, SharedWritesAndTruncate) {
    ResponseWriter out = ResponseWriter::Create();
    ASSERT_TRUE(out.IsValid());
    LocaleC numeric;
    WriteFormatted(out, "<n>%d</n>", 42);
    WriteFormatted(out, "%.18g", 0.5);
    WriteFormatted(out, "%lf", -1.7e308);
    EXPECT_EQ(out.Size(), 9 + 3 + 317u);
    // Keeps the 9 bytes of the n element and the 3 of 0.5, and drops the long number.
    out.Truncate(12);
    WriteElementStart(out, "<a>", u"\u00E9", "</a>");
    // The number fills the %d in both tags, and the value is written as given. An empty or null
    // value writes nothing, tags included.
    WriteOptionalElement(out, "<b%d>", "</b%d>\n", 3, u"x&y");
    WriteOptionalElement(out, "<c%d>", "</c%d>\n", 4, u"");
    WriteOptionalElement(out, "<c%d>", "</c%d>\n", 4, nullptr);
    EXPECT_EQ(out.Contents(), "<n>42</n>0.5<a>\xC3\xA9</a><b3>x&y</b3>\n");

    SAFEARRAY* bytes = nullptr;
    ASSERT_EQ(out.CopyToByteArray(&bytes), S_OK);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SafeArrayCount(bytes), out.Size());
    SafeArrayDestroy(bytes);
    ResponseWriter empty = ResponseWriter::Create();
    // A non-null start value shows that the call itself sets the pointer to null.
    bytes = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(empty.CopyToByteArray(&bytes), S_OK);
    EXPECT_EQ(bytes, nullptr) << "nothing written leaves the response null";
}

}  // namespace
