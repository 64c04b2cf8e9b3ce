// Documents built to make a parser read files, reach the network, expand entities or recurse:
// each is refused before any of that happens, or handled without it.

#include <string>

#include "xml_fixture.h"

namespace {

using namespace xmltest;

// The tags balance at every depth, so a refusal can only come from the depth: 128 levels load and
// 129 do not.
std::u16string Nested(int depth) {
    std::u16string text;
    for (int i = 0; i < depth; ++i) text += u"<e>";
    for (int i = 0; i < depth; ++i) text += u"</e>";
    return text;
}

// Each entity names the one before it ten times, so lol9 would expand to ten to the ninth copies
// of a three-letter word, about 3 GB, from a very short text.
std::u16string BillionLaughs() {
    std::u16string text = u"<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        // The level is written as one character counted up from '0', which works only while the
        // levels stay at 9 or below.
        const std::u16string previous =
            level == 1 ? u"lol" : u"lol" + std::u16string(1, char16_t(u'0' + level - 1));
        text += u" <!ENTITY lol" + std::u16string(1, char16_t(u'0' + level)) + u" \"";
        for (int i = 0; i < 10; ++i) text += u"&" + previous + u";";
        text += u"\">\n";
    }
    return text + u"]>\n<lolz>&lol9;</lolz>";
}

// The plain DOCTYPE row declares nothing at all, so the presence of a DOCTYPE is already enough
// for a refusal. Afterwards the reader must have no current element, which the failed Name shows.
TEST(XmlReaderHostile, RefusesDocumentsThatAreNotPlainWellFormedXml) {
    struct Case {
        const char* name;
        std::u16string text;
    };
    const Case cases[] = {
        {"external entity", u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"},
        {"external parameter entity",
         u"<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;]><r/>"},
        {"external DTD", u"<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>"},
        {"public DTD", u"<!DOCTYPE r PUBLIC \"-//x//y\" \"file:///etc/passwd\"><r/>"},
        {"plain DOCTYPE", u"<?xml version=\"1.0\"?><!DOCTYPE r><r/>"},
        {"entity expansion", BillionLaughs()},
        {"quadratic blowup", u"<!DOCTYPE r [<!ENTITY a \"" + std::u16string(10000, u'a') +
                                 u"\">]><r>" + std::u16string(u"&a;").append(1000, u' ') + u"</r>"},
        {"undeclared entity", u"<r>&x;</r>"},
        {"too deep", Nested(129)},
        {"far too deep", Nested(100000)},
        {"unclosed", u"<a><b></a>"},
        {"two roots", u"<a/><b/>"},
        {"no root", u"<?xml version=\"1.0\"?><!-- only a comment -->"},
        {"text only", u"hello"},
        {"empty", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so a value left unset cannot pass.
        HRESULT result = S_OK;
        auto reader = ReaderFor(c.text, &result);
        EXPECT_EQ(result, E_FAIL);
        EXPECT_EQ(Name(reader.Get()), "<failed>");
    }
}

TEST(XmlReaderHostile, AcceptsTheDeepestAllowedNesting) {
    HRESULT result = E_FAIL;
    auto reader = ReaderFor(Nested(128), &result);
    EXPECT_EQ(result, S_OK);
}

// An XInclude processor would put the text of the named file in place of the element. Finding the
// element still there, with an empty value, shows that nothing was fetched into the document.
TEST(XmlReaderHostile, LeavesIncludesAsPlainElements) {
    auto reader = LoadedReader(
        u"<r xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
        u"<xi:include href=\"file:///etc/passwd\" parse=\"text\"/></r>");
    ASSERT_EQ(reader->Enter(), S_OK);
    EXPECT_EQ(Name(reader.Get()), "include");
    EXPECT_EQ(Value(reader.Get()), "");
}

}  // namespace
