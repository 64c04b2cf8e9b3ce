/*
 * Tests the reader as a cursor over the elements of one document. Load puts it on the root, Enter
 * goes to the first child element, Next to the following sibling and Leave back to the parent,
 * while name, value and attribute reads apply to the current element. The tests cover these moves,
 * attribute lookup, the state before and after a failed load, text encoding, and the root written
 * back as XML.
 */
#include "xml_fixture.h"

namespace {

using namespace xmltest;

// Comments, an instruction and loose text stand between the elements, so a cursor that stopped at
// any node would land on them. Version and version differ only in case, which tells the two
// siblings apart by name.
constexpr char16_t kCapabilitiesRequest[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<!-- a client's note -->\n"
    u"<wcs:GetCapabilities xmlns:wcs=\"http://www.opengis.net/wcs/1.1\"\n"
    u"    xmlns:ows=\"http://www.opengis.net/ows/1.1\" service=\"WCS\" version=\"1.1.1\">\n"
    u"  <ows:AcceptVersions>\n"
    u"    <ows:Version>1.1.1</ows:Version>\n"
    u"    <!-- skipped -->\n"
    u"    <?skipped too?>\n"
    u"    <ows:version>1.0.0</ows:version>\n"
    u"  </ows:AcceptVersions>\n"
    u"  loose text\n"
    u"  <section>A</section><section>B &amp; C<![CDATA[ <D>]]></section>\n"
    u"</wcs:GetCapabilities>\n";

// The steps share one cursor, so their order matters. A move that fails leaves the cursor where it
// was, which the repeated Name checks confirm.
TEST(XmlReader, WalksElementNodesOnly) {
    auto reader = LoadedReader(kCapabilitiesRequest);
    EXPECT_EQ(Name(reader.Get()), "GetCapabilities");
    EXPECT_EQ(Read([&](BSTR* out) { return reader->get_QualifiedName(out); }),
              "wcs:GetCapabilities");
    EXPECT_EQ(Read([&](BSTR* out) { return reader->get_NamespaceURI(out); }),
              "http://www.opengis.net/wcs/1.1");
    EXPECT_EQ(reader->Leave(), E_FAIL);  // the root has no parent to return to

    ASSERT_EQ(reader->Enter(), S_OK);
    EXPECT_EQ(Name(reader.Get()), "AcceptVersions");
    ASSERT_EQ(reader->Enter(), S_OK);
    EXPECT_EQ(Name(reader.Get()), "Version");
    EXPECT_EQ(Value(reader.Get()), "1.1.1");
    EXPECT_EQ(reader->Enter(), E_FAIL);  // a text-only element has no child element
    EXPECT_EQ(Name(reader.Get()), "Version");
    ASSERT_EQ(reader->Next(), S_OK);  // over the comment and the instruction
    EXPECT_EQ(Name(reader.Get()), "version");
    EXPECT_EQ(Value(reader.Get()), "1.0.0");
    EXPECT_EQ(reader->Next(), E_FAIL);
    EXPECT_EQ(Name(reader.Get()), "version");
    ASSERT_EQ(reader->Leave(), S_OK);
    EXPECT_EQ(Name(reader.Get()), "AcceptVersions");

    ASSERT_EQ(reader->Next(), S_OK);  // over the loose text
    EXPECT_EQ(Name(reader.Get()), "section");
    EXPECT_EQ(Value(reader.Get()), "A");
    ASSERT_EQ(reader->Next(), S_OK);
    // The value joins the text and the CDATA section after decoding: "B &amp; C" gives "B & C",
    // and " <D>" is added as it stands.
    EXPECT_EQ(Value(reader.Get()), "B & C <D>");
    EXPECT_EQ(reader->Next(), E_FAIL);
    // Leave returns to the parent from any child, here from the last of the three.
    ASSERT_EQ(reader->Leave(), S_OK);
    EXPECT_EQ(Name(reader.Get()), "GetCapabilities");
    EXPECT_EQ(reader->Next(), E_FAIL);
}

// Indexes follow the order in the text and leave out namespace declarations, so service is 0,
// o:href 1, xlink:href 2, href 3 and version 4. The plain name href has to find 3, although two
// prefixed attributes with that local name come before it. The case of a name counts.
TEST(XmlReader, FindsAttributesByName) {
    auto reader = LoadedReader(
        u"<r xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:o=\"urn:other\" service=\"WCS\" "
        u"o:href=\"other\" xlink:href=\"linked\" href=\"plain\" version=\"2.0.1\"/>");
    struct Case {
        const char16_t* name;
        LONG index;
        const char* value;
    };
    const Case cases[] = {
        {u"service", 0, "WCS"},       {u"version", 4, "2.0.1"},      {u"href", 3, "plain"},
        {u"xlink:href", 2, "linked"}, {u"o:href", 1, "other"},       {u"Service", -1, nullptr},
        {u"xmlns", -1, nullptr},      {u"xmlns:xlink", -1, nullptr}, {u"missing", -1, nullptr},
        {u"", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zo::String(c.name).ToUtf8());
        const LONG index = AttributeIndex(reader.Get(), c.name);
        EXPECT_EQ(index, c.index);
        // Rows with a null value expect index -1 and have nothing to read.
        if (c.value != nullptr) {
            EXPECT_EQ(AttributeValue(reader.Get(), index), c.value);
        }
    }
    LONG count = 0;
    ASSERT_EQ(reader->get_AttributeCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    // With five attributes the valid indexes run from 0 to 4, so 5 and -1 are the nearest ones
    // outside on each side.
    zo::BString value;
    EXPECT_EQ(reader->get_AttributeValue(5, value.Out()), E_INVALIDARG);
    EXPECT_EQ(reader->get_AttributeValue(-1, value.Out()), E_INVALIDARG);
}

// The fallback applies only when no attribute without a prefix has the name; the test above shows
// the plain one winning over the others.
TEST(XmlReader, UnprefixedNameMatchesANamespacedAttributeWhenNoPlainOneExists) {
    auto reader = LoadedReader(u"<r xmlns:x=\"urn:x\" x:version=\"1.0.0\"/>");
    const LONG index = AttributeIndex(reader.Get(), u"version");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(AttributeValue(reader.Get(), index), "1.0.0");
}

TEST(XmlReader, EveryWalkFailsBeforeALoad) {
    auto reader = Create<IXmlReader>(CLSID_XmlReader);
    // The 3 has to be replaced by -1 although the call fails, so a caller that ignores the result
    // cannot go on with an old index.
    LONG index = 3;
    EXPECT_EQ(reader->FindAttribute(zo::BString(u"service").Get(), &index), E_FAIL);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Name(reader.Get()), "<failed>");
    EXPECT_EQ(Value(reader.Get()), "<failed>");
    EXPECT_EQ(reader->Enter(), E_FAIL);
    EXPECT_EQ(reader->Next(), E_FAIL);
    EXPECT_EQ(reader->Leave(), E_FAIL);
    EXPECT_EQ(RootXml(reader.Get()), "<failed>");
    EXPECT_EQ(reader->Load(nullptr), E_POINTER);
}

// The failed load must not leave the cursor on the first document, or a caller could read old
// content as if it were the new text.
TEST(XmlReader, AFailedLoadForgetsThePreviousDocument) {
    HRESULT result = S_OK;
    auto reader = LoadedReader(u"<first/>");
    auto stream = Create<IXmlTextStream>(CLSID_XmlTextStream);
    ASSERT_EQ(stream->put_Text(zo::BString(u"<broken>").Get()), S_OK);
    result = reader->Load(stream.Get());
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(Name(reader.Get()), "<failed>");
}

TEST(XmlReader, ReadsTextAsUtf8WhateverTheDeclarationSays) {
    // The request text came from UTF-16, so a declared encoding no longer describes its bytes.
    const char16_t* declarations[] = {
        u"",
        u"<?xml version=\"1.0\"?>",
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        u"<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?>",
        u"<?xml version=\"1.0\" encoding=\"no-such-set\"?>",
        u"\uFEFF<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
    };
    for (const char16_t* declaration : declarations) {
        SCOPED_TRACE(zo::String(declaration).ToUtf8());
        // The last character lies outside the 16-bit range and is a surrogate pair in UTF-16, so
        // the conversion has to join the pair into one UTF-8 sequence of four bytes. Reading these
        // bytes in the declared encoding would garble both the text and the attribute.
        const std::u16string text =
            std::u16string(declaration) + u"<a b=\"\u00E9\">\u65E5\u672C \U0001F600</a>";
        auto reader = LoadedReader(text);
        EXPECT_EQ(Value(reader.Get()), "\u65E5\u672C \U0001F600");
        EXPECT_EQ(AttributeValue(reader.Get(), AttributeIndex(reader.Get(), u"b")), "\u00E9");
    }
}

// The declaration, the instruction and the comments outside the root are dropped, while the
// comment inside it stays. Characters that were escaped stay escaped, as the text would otherwise
// not parse again.
TEST(XmlReader, RootXmlIsTheRootAloneReadyToEmbed) {
    auto reader = LoadedReader(
        u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<?style sheet?>\n<!-- note -->\n"
        u"<wcs:GetCoverage xmlns:wcs=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\">"
        u"<wcs:CoverageId>a &lt; b &amp; \u00E9</wcs:CoverageId><!-- inner "
        u"--></wcs:GetCoverage>\n<!-- after -->");
    const std::string xml = RootXml(reader.Get());
    EXPECT_EQ(
        xml,
        "<wcs:GetCoverage xmlns:wcs=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\">"
        "<wcs:CoverageId>a &lt; b &amp; \u00E9</wcs:CoverageId><!-- inner --></wcs:GetCoverage>");
    // The walk is not disturbed, and the text parses again on its own.
    EXPECT_EQ(Name(reader.Get()), "GetCoverage");
    // Writing the parsed result out once more has to give the same text, so a further round trip
    // changes nothing.
    auto again = LoadedReader(zo::String::FromUtf8(xml));
    EXPECT_EQ(RootXml(again.Get()), xml);
}

// The accented letter must stay a character and not become a numeric reference, and the quotes
// must stay escaped because they stand inside a quoted value.
TEST(XmlReader, RootXmlKeepsNonAsciiAttributesAsText) {
    auto reader = LoadedReader(u"<a b=\"\u00E9 &quot;q&quot; &lt;\">x</a>");
    EXPECT_EQ(RootXml(reader.Get()), "<a b=\"\u00E9 &quot;q&quot; &lt;\">x</a>");
}

}  // namespace
