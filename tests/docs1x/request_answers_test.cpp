// Which sections, coverages and problems the 1.0.0 and 1.1.x capabilities and description
// requests answer with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs_fixture.h"

namespace docs1x {
namespace {

// The search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

std::vector<RasterSpec> TwoCoverages() {
    std::vector<RasterSpec> five = FiveCoverages();
    return {five[0], five[1]};
}

// A selector chooses the sections whose names appear in it, so the third row, which names both
// Service and Capability, gets both. Letter case matters, and a selector that matches nothing is
// still answered with S_OK and a closed, sectionless root element.
TEST(Capabilities10, SectionSelectors) {
    DocsService service(TwoCoverages(), FullConfig());
    struct Row {
        std::u16string selector;
        bool service, capability, content;
    };
    const Row rows[] = {
        {u"/", true, true, true},
        {u"/WCS_Capabilities/ContentMetadata", false, false, true},
        {u"/WCS_Capabilities/Service/WCS_Capabilities/Capability", true, true, false},
        {u"/wcs_capabilities/service", false, false, false},
        {u"/Nothing", false, false, false},
    };
    for (const Row& row : rows) {
        const Answer answer = service.Capabilities10(row.selector);
        EXPECT_EQ(answer.hr, S_OK);
        // The indentation and line break are part of the searched text, so only the section
        // element itself matches and not a longer name beginning the same way.
        EXPECT_EQ(Has(answer.bytes, "  <Service>\n"), row.service) << answer.bytes;
        EXPECT_EQ(Has(answer.bytes, "  <Capability>\n"), row.capability) << answer.bytes;
        EXPECT_EQ(Has(answer.bytes, "  <ContentMetadata>\n"), row.content) << answer.bytes;
        EXPECT_TRUE(answer.bytes.ends_with("</WCS_Capabilities>\n"));
    }
}

// Clients append their parameters directly to this address, so it has to end in a separator. An
// address without a query gets "?", one with a query gets "&" (escaped in XML), and one that
// already ends in either is left as it is. An empty address becomes a bare "?".
TEST(Capabilities10, RequestUrlEndsWithOneSeparator) {
    struct Row {
        std::u16string online;
        std::string url;
    };
    const Row rows[] = {{u"http://h/wcs?", "http://h/wcs?"},
                        {u"http://h/wcs", "http://h/wcs?"},
                        {u"", "?"},
                        {u"http://h/wcs?map=a", "http://h/wcs?map=a&amp;"},
                        {u"http://h/wcs?map=a&", "http://h/wcs?map=a&amp;"}};
    for (const Row& row : rows) {
        DocsService service({}, {{u"OnlineResource", row.online}});
        const Answer answer = service.Capabilities10(u"/WCS_Capabilities/Capability");
        // The searched text includes the closing quote, so a doubled separator would not match.
        // All six links of the section must carry the same address.
        EXPECT_EQ(Count(answer.bytes, "xlink:href=\"" + row.url + "\"/>"), 6) << answer.bytes;
    }
}

// An empty list and the word "all" in any case both mean the whole document. Other lists give just
// the sections they name.
TEST(Capabilities11, SectionNames) {
    DocsService service(TwoCoverages(), FullConfig());
    struct Row {
        std::u16string sections;
        std::vector<std::string> written;
    };
    const std::string identification = "  <ows:ServiceIdentification>\n",
                      provider = "  <ows:ServiceProvider>\n",
                      operations = "  <ows:OperationsMetadata>\n", contents = "  <Contents>\n";
    const Row rows[] = {
        {u"", {identification, provider, operations, contents}},
        {u"all", {identification, provider, operations, contents}},
        {u"Contents", {contents}},
        {u"ServiceProvider,OperationsMetadata", {provider, operations}},
        // The choice respects letter case although the check does not.
        {u"contents", {}},
    };
    for (const Row& row : rows) {
        const Answer answer = service.Capabilities11(u"1.1.1", row.sections);
        EXPECT_EQ(answer.hr, S_OK);
        // Every section is checked for absence as well as presence, so writing one too many fails
        // the row just as leaving one out does.
        for (const std::string& section : {identification, provider, operations, contents}) {
            const bool expected =
                std::find(row.written.begin(), row.written.end(), section) != row.written.end();
            EXPECT_EQ(Has(answer.bytes, section), expected) << section << answer.bytes;
        }
    }
}

// One unknown name refuses the whole request, even beside a valid one such as Contents, and no
// part of the capabilities is written.
TEST(Capabilities11, UnknownSectionIsAReport) {
    DocsService service(TwoCoverages(), FullConfig());
    for (const std::u16string sections :
         {u"Contents,Foo", u"ServiceMetadata", u"DatasetSeriesSummary"}) {
        const Answer answer = service.Capabilities11(u"1.1.1", sections);
        EXPECT_EQ(answer.hr, E_INVALIDARG);
        EXPECT_TRUE(
            Has(answer.bytes, "exceptionCode=\"InvalidParameterValue\" locator=\"SECTIONS\""))
            << answer.bytes;
        EXPECT_FALSE(Has(answer.bytes, "<Capabilities"));
    }
    // The XML form of the request goes through the same check of names as the parameter form.
    const Answer xml = service.Capabilities11Xml(
        u"1.1.1",
        "<GetCapabilities "
        "service=\"WCS\"><Sections><Section>Bogus</Section></Sections></GetCapabilities>");
    EXPECT_EQ(xml.hr, E_INVALIDARG);
}

// Each Section element adds one name to the choice. The two that are named must be written and the
// other two left out.
TEST(Capabilities11, XmlSectionsAreCollected) {
    DocsService service(TwoCoverages(), FullConfig());
    const Answer answer = service.Capabilities11Xml(
        u"1.1.2",
        "<GetCapabilities xmlns=\"http://www.opengis.net/wcs/1.1\" "
        "xmlns:ows=\"http://www.opengis.net/ows/1.1\" "
        "service=\"WCS\"><ows:Sections><ows:Section>ServiceIdentification</ows:Section>"
        "<ows:Section>Contents</ows:Section></ows:Sections></GetCapabilities>");
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_TRUE(Has(answer.bytes, "<ows:ServiceIdentification>"));
    EXPECT_TRUE(Has(answer.bytes, "<Contents>"));
    EXPECT_FALSE(Has(answer.bytes, "<ows:ServiceProvider>"));
    EXPECT_FALSE(Has(answer.bytes, "<ows:OperationsMetadata>"));
}

// The prefix of the common elements is "owcs" in 1.1.0 and "ows" in the later two, so code that
// writes such an element has to ask for the version's prefix.
TEST(Capabilities11, OwsPrefixPerVersion) {
    DocsService service(TwoCoverages(), FullConfig());
    EXPECT_TRUE(
        Has(service.Capabilities11(u"1.1.0", u"").bytes, "<owcs:Operation name=\"GetCoverage\">"));
    EXPECT_TRUE(
        Has(service.Capabilities11(u"1.1.1", u"").bytes, "<ows:Operation name=\"GetCoverage\">"));
    EXPECT_TRUE(
        Has(service.Capabilities11(u"1.1.2", u"").bytes, "<ows:Operation name=\"GetCoverage\">"));
}

// Every Identifier value the operations metadata lists is one a request may name.
TEST(Capabilities11, ListedIdentifiersResolve) {
    struct Row {
        std::vector<RasterSpec> rasters;
        std::vector<std::string> listed;
    };
    // One row has a single raster and the other has five, so the listing is checked both for a
    // lone coverage and for several.
    const Row rows[] = {
        {{FiveCoverages()[0]}, {"dem"}},
        {FiveCoverages(), {"dem", "utm", "rgb", "palette", "nodata"}},
    };
    for (const Row& row : rows) {
        DocsService service(row.rasters, FullConfig());
        const Answer answer = service.Capabilities11(u"1.1.1", u"OperationsMetadata");
        for (const std::string& identifier : row.listed) {
            // Exactly two occurrences are expected per identifier, so both a dropped and a
            // repeated list entry are noticed.
            EXPECT_EQ(Count(answer.bytes, "<ows:Value>" + identifier + "</ows:Value>"), 2) << identifier;
            // The identifier just found in the listing is sent back as a request, which closes the
            // loop between the two documents.
            const Answer described =
                service.Describe11(u"1.1.1", std::u16string(identifier.begin(), identifier.end()));
            EXPECT_EQ(described.hr, S_OK) << identifier;
            EXPECT_FALSE(Has(described.bytes, "ExceptionReport")) << identifier;
        }
        // A position number listed in place of a coverage name would show up here.
        EXPECT_FALSE(Has(answer.bytes, "<ows:Value>1</ows:Value>"));
    }
}

// An empty parameter means every coverage in the service's order. A list is answered in the order
// of the request with repeats kept, and names match without regard to case but are written as the
// service spells them: NODATA comes back as nodata.
TEST(Describe10, IdentifierLists) {
    DocsService service(FiveCoverages(), {});
    struct Row {
        std::u16string coverage;
        std::vector<std::string> described;
    };
    const Row rows[] = {
        {u"", {"dem", "utm", "rgb", "palette", "nodata"}},
        {u"utm,dem,utm", {"utm", "dem", "utm"}},
        {u"NODATA", {"nodata"}},
    };
    for (const Row& row : rows) {
        const Answer answer = service.Describe10(row.coverage);
        EXPECT_EQ(answer.hr, S_OK);
        std::vector<std::string> described;
        // The line break and four spaces tie the search to the name element at that depth of a
        // description.
        for (std::size_t at = answer.bytes.find("\n    <name>"); at != std::string::npos;
             at = answer.bytes.find("\n    <name>", at + 1)) {
            // Skips the searched text itself: one line break, four spaces and the six characters
            // of "<name>" make 11.
            const std::size_t start = at + 11;
            described.push_back(answer.bytes.substr(start, answer.bytes.find('<', start) - start));
        }
        EXPECT_EQ(described, row.described);
    }
}

// The list holds a good name, an empty one and an unknown one. Both problems appear in the same
// report, each with its own code, and the good name is not described because the answer is either
// all descriptions or a report.
TEST(Describe10, UnresolvedIdentifiersAreReported) {
    DocsService service(FiveCoverages(), {});
    const Answer answer = service.Describe10(u"dem,,nosuch");
    EXPECT_EQ(answer.hr, E_INVALIDARG);
    EXPECT_TRUE(Has(answer.bytes, "<ServiceException code=\"MissingParameterValue\">"))
        << answer.bytes;
    EXPECT_TRUE(Has(answer.bytes, "<ServiceException code=\"InvalidParameterValue\">"))
        << answer.bytes;
    EXPECT_FALSE(Has(answer.bytes, "<CoverageOffering>"));
}

// Element names are matched by case, so the lower-case coverage element is passed over and two
// descriptions remain, in the order of the request.
TEST(Describe10, XmlCoverageElements) {
    DocsService service(FiveCoverages(), {});
    const Answer answer = service.Describe10Xml(
        "<DescribeCoverage service=\"WCS\" version=\"1.0.0\" xmlns=\"http://www.opengis.net/wcs\">"
        "<Coverage>rgb</Coverage><Coverage>dem</Coverage><coverage>utm</coverage></"
        "DescribeCoverage>");
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(Count(answer.bytes, "<CoverageOffering>"), 2);
    EXPECT_LT(answer.bytes.find("<name>rgb</name>"), answer.bytes.find("<name>dem</name>"));
    // The service has no coverage x, so the XML form is refused just as the parameter form would
    // be.
    EXPECT_EQ(
        service.Describe10Xml("<DescribeCoverage><Coverage>x</Coverage></DescribeCoverage>").hr,
        E_INVALIDARG);
}

// Repeats are described again, as in 1.0.0, but an empty list is an error here. The locator tells
// the two failures apart: IDENTIFIERS when nothing was named, COVERAGE when a name is not known.
TEST(Describe11, IdentifierLists) {
    DocsService service(FiveCoverages(), {});
    EXPECT_EQ(Count(service.Describe11(u"1.1.1", u"dem,dem").bytes, "<CoverageDescription>"), 2);
    const Answer missing = service.Describe11(u"1.1.1", u"");
    EXPECT_EQ(missing.hr, E_INVALIDARG);
    EXPECT_TRUE(
        Has(missing.bytes, "exceptionCode=\"MissingParameterValue\" locator=\"IDENTIFIERS\""));
    const Answer unknown = service.Describe11(u"1.1.1", u"dem,nosuch");
    EXPECT_EQ(unknown.hr, E_INVALIDARG);
    EXPECT_TRUE(Has(unknown.bytes, "exceptionCode=\"InvalidParameterValue\" locator=\"COVERAGE\""));
    EXPECT_FALSE(Has(unknown.bytes, "<CoverageDescription>"));
}

// In the XML form the locator for an absent name is the singular IDENTIFIER, after the element,
// while the parameter form reports IDENTIFIERS.
TEST(Describe11, XmlIdentifierElements) {
    DocsService service(FiveCoverages(), {});
    const Answer answer = service.Describe11Xml(
        u"1.1.1",
        "<DescribeCoverage xmlns=\"http://www.opengis.net/wcs/1.1\" service=\"WCS\" "
        "version=\"1.1.1\">"
        "<Identifier>utm</Identifier><Identifier>utm</Identifier></DescribeCoverage>");
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(Count(answer.bytes, "<Identifier>utm</Identifier>"), 2);
    const Answer none = service.Describe11Xml(u"1.1.1", "<DescribeCoverage service=\"WCS\"/>");
    EXPECT_EQ(none.hr, E_INVALIDARG);
    EXPECT_TRUE(Has(none.bytes, "exceptionCode=\"MissingParameterValue\" locator=\"IDENTIFIER\""));
}

// A request may name at most MaxDescribeIdentifiers coverages (repeats count): one more is the
// version's InvalidParameterValue, by KVP and XML alike, and nothing is described.
TEST(DescribeLimit, MoreIdentifiersThanTheLimitAreRefused) {
    DocsService service(FiveCoverages(), {{u"MaxDescribeIdentifiers", u"3"}});
    // Builds a list of the same name repeated, so a count of 3 gives "dem,dem,dem". Since every
    // name resolves, only the length of the list can cause a refusal.
    auto kvp = [](const std::string& version, const std::string& key, int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += (i ? ",dem" : "dem");
        return "service=WCS&version=" + version + "&request=DescribeCoverage&" + key + "=" + list;
    };
    auto xml = [](const std::string& root, const std::string& element, int count) {
        std::string names;
        for (int i = 0; i < count; ++i) names += "<" + element + ">dem</" + element + ">";
        return root + names + "</DescribeCoverage>";
    };
    const std::string root10 = "<DescribeCoverage service=\"WCS\" version=\"1.0.0\" xmlns=\"http://www.opengis.net/wcs\">";
    const std::string root11 = "<DescribeCoverage service=\"WCS\" version=\"1.1.1\" xmlns=\"http://www.opengis.net/wcs/1.1\">";
    const std::string root201 = "<DescribeCoverage service=\"WCS\" version=\"2.0.1\" xmlns=\"http://www.opengis.net/wcs/2.0\">";
    // Each case pairs a request exactly at the limit with one that is a single name longer. The
    // last two texts are what a refusal and a description contain in that version.
    struct Case {
        std::string within, beyond, report, described;
    };
    const Case cases[] = {
        {kvp("1.0.0", "coverage", 3), kvp("1.0.0", "coverage", 4), "code=\"InvalidParameterValue\"", "<CoverageOffering>"},
        {xml(root10, "Coverage", 3), xml(root10, "Coverage", 4), "code=\"InvalidParameterValue\"", "<CoverageOffering>"},
        {kvp("1.1.1", "identifiers", 3), kvp("1.1.1", "identifiers", 4),
         "exceptionCode=\"InvalidParameterValue\" locator=\"IDENTIFIERS\"", "<CoverageDescription>"},
        {xml(root11, "Identifier", 3), xml(root11, "Identifier", 4),
         "exceptionCode=\"InvalidParameterValue\" locator=\"IDENTIFIER\"", "<CoverageDescription>"},
        {kvp("2.0.1", "coverageId", 3), kvp("2.0.1", "coverageId", 4),
         "exceptionCode=\"InvalidParameterValue\" locator=\"COVERAGEID\"", "CoverageDescription>"},
        {xml(root201, "CoverageId", 3), xml(root201, "CoverageId", 4),
         "exceptionCode=\"InvalidParameterValue\" locator=\"COVERAGEID\"", "CoverageDescription>"},
    };
    for (const Case& c : cases) {
        // These requests go through the service's whole entry point, since the version is part of
        // the request and three protocol versions share one setting.
        const auto within = service.Ask(c.within);
        EXPECT_TRUE(Has(within.body, c.described)) << c.within << "\n" << within.body;
        const auto beyond = service.Ask(c.beyond);
        EXPECT_TRUE(Has(beyond.body, c.report)) << c.beyond << "\n" << beyond.body;
        EXPECT_FALSE(Has(beyond.body, c.described)) << c.beyond;
    }
}

// The coverage asked for is not the first one of the service. Its three keys are matched as one
// run of lines, so their numbering from 1, their order and the lack of anything between them are
// all checked.
TEST(Describe11, BandsPastTheServiceNamesAreNumbered) {
    const std::vector<RasterSpec> five = FiveCoverages();
    DocsService service({five[0], five[2]}, {});
    const Answer answer = service.Describe11(u"1.1.1", u"rgb");
    EXPECT_TRUE(Has(
        answer.bytes,
        "          <Key>Band_1</Key>\n          <Key>Band_2</Key>\n          <Key>Band_3</Key>\n"))
        << answer.bytes;
}

TEST(Describe11, DataTypePrefixAndSignedBytes) {
    DocsService service({FiveCoverages()[0]}, {});
    EXPECT_TRUE(
        Has(service.Describe11(u"1.1.0", u"dem").bytes, "<owcs:DataType>Byte</owcs:DataType>"));
    EXPECT_TRUE(
        Has(service.Describe11(u"1.1.2", u"dem").bytes, "<ows:DataType>Byte</ows:DataType>"));
    // These overrides stay in force for later requests, so they come after the checks that need
    // the layout of the raster itself. With them the description must have no data type at all.
    service.Server().m_pixelType = 4;
    service.Server().m_bandCount = 1;  // a fixed layout keeps the service's pixel type
    EXPECT_FALSE(Has(service.Describe11(u"1.1.1", u"dem").bytes, "DataType"));
}

TEST(Documents, FreeTextsWithControlCharactersStayWellFormed) {
    // The literal is split after the control character because a hex escape takes in every hex
    // digit that follows, and "b" is one.
    DocsService service({FiveCoverages()[0]}, {{u"Title",
                                                u"a\x01"
                                                u"b<c>"},
                                               {u"Keywords", u"x&y"},
                                               {u"OnlineResource", u"http://h/?a=\"1\""}});
    for (const Answer& answer :
         {service.Capabilities10(u"/"), service.Capabilities11(u"1.1.1", u"")}) {
        EXPECT_FALSE(Has(answer.bytes, "\x01"));
        // The three bytes are U+FFFD in UTF-8: a character XML 1.0 forbids is replaced, not
        // dropped, so the text keeps its length in characters. Markup characters are escaped as
        // usual.
        EXPECT_TRUE(Has(answer.bytes,
                        "a\xEF\xBF\xBD"
                        "b&lt;c&gt;"));
        EXPECT_TRUE(Has(answer.bytes, "x&amp;y"));
        EXPECT_TRUE(Has(answer.bytes, "http://h/?a=&quot;1&quot;"));
    }
}

}  // namespace
}  // namespace docs1x

namespace docs1x {
namespace {

// Sends the request through the entry point to see what surrounds the report: the response
// properties carry a 404, and the content type is not the plain text/xml.
TEST(Capabilities11, SectionReportEndsTheRequestWithNotFound) {
    DocsService service({FiveCoverages()[0]}, FullConfig());
    const wcstest::Response refused =
        service.Ask(u"service=WCS&request=GetCapabilities&AcceptVersions=1.1.1&sections=Foo");
    EXPECT_TRUE(Has(refused.body, "locator=\"SECTIONS\"")) << refused.body;
    EXPECT_NE(refused.contentType, "text/xml");
    EXPECT_TRUE(Has(refused.properties, "404")) << refused.properties;
}

// Each cell is two degrees wide, so ten of them run from 20 to 40 degrees east of the central
// meridian at 150, which is 170 to 190, or 170 east to 170 west. Taking the edges as they stand
// would give a box from 170 to -170, with west greater than east.
TEST(Documents, BoxAcrossTheAntimeridianStaysOrdered) {
    // A Mercator grid centred on 150 degrees east, reaching from 170 east to 170 west.
    RasterSpec pacific{
        .name = "pacific", .description = "", .epsg = 3832, .width = 10, .height = 10};
    pacific.originX = 2226389.8;  // 170 east
    pacific.originY = 1118889.97;
    pacific.cellX = pacific.cellY = 222638.98;
    DocsService service({pacific}, {});
    const Answer capabilities = service.Capabilities11(u"1.1.1", u"Contents");
    const std::size_t lower = capabilities.bytes.find("<ows:LowerCorner>");
    const std::size_t upper = capabilities.bytes.find("<ows:UpperCorner>");
    // A failed search returns npos, and the offsets below would then wrap round, so both positions
    // are asserted first.
    ASSERT_NE(lower, std::string::npos);
    ASSERT_NE(upper, std::string::npos);
    // Both tags are 17 characters long, and the number reader stops at the space after the first
    // value. That value is the longitude, so the two results are west and east.
    const double west = std::stod(capabilities.bytes.substr(lower + 17));
    const double east = std::stod(capabilities.bytes.substr(upper + 17));
    EXPECT_LE(west, east);
    // The descriptions convert the same extent, so they have to succeed for such a grid too.
    EXPECT_EQ(service.Describe10(u"pacific").hr, S_OK);
    EXPECT_EQ(service.Describe11(u"1.1.2", u"pacific").hr, S_OK);
}

}  // namespace
}  // namespace docs1x
