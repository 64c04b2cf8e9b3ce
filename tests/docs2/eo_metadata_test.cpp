// The EO metadata block: the observation of a service with time (footprint, identifier, time
// ids), the empty observation without time, and the lineage of GetCoverage answers.

#include "documents/eo_metadata.h"

#include <gtest/gtest.h>

#include "docs_fixture.h"
#include "documents/eo_metadata.h"
#include "server/response_writer.h"
#include "time_fakes.h"

namespace {

using namespace docs2;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes the block of one coverage into a fresh writer. Coverages are counted from 1 in the order
// of the service's rasters. The contents are copied into a string because the writer ends with
// this function.
std::string Block(WCSBaseServer& server, LONG coverage, std::u16string_view lineage) {
    ResponseWriter out = ResponseWriter::Create();
    WriteEOMetadata(server, coverage, lineage, out);
    return std::string(out.Contents());
}

TEST(EOMetadata, FootprintIsLatitudeFirstFromTheUpperLeftCorner) {
    // The box spans 10..30 east and 20..40 north, so its ring runs 40 10, 40 30, 20 30, 20 10 and
    // closes on 40 10, latitude before longitude. The second raster has edges such as 0.1 that
    // binary fractions cannot hold exactly; seventeen digits would print 0.10000000000000001.
    DocsService service({BoxRaster("box", 10, 20, 30, 40, 20), BoxRaster("tenth", 0.1, 0.1, 2.1, 4.1, 20)},
                        EarthObservation());
    // A time source is needed for the footprint; without one the observation stays empty, as a
    // later test shows.
    service.Server().m_serverObject =
        MakeComInterface<IServerObject, TimeImageService>(TimeDescription{});
    // An empty lineage text must leave the lineage element out altogether.
    const std::string block = Block(service.Server(), 1, u"");
    EXPECT_TRUE(Has(block,
                    "\n                               40 10 40 30\n"
                    "                               20 30 20 10\n"
                    "                               40 10\n"))
        << block;
    for (const char* id : {"eop_1", "footprint_1", "multisurface_1", "polygon_1", "tp_1", "ti_1"})
        EXPECT_TRUE(Has(block, std::string("gml:id=\"") + id + "\"")) << id;
    EXPECT_TRUE(Has(block, "<eop:identifier>1</eop:identifier>"));
    EXPECT_FALSE(Has(block, "wcseo:lineage"));
    // Fifteen significant digits: 0.1 stays 0.1.
    const std::string tenth = Block(service.Server(), 2, u"");
    EXPECT_TRUE(Has(tenth, " 4.1 0.1 4.1 2.1\n")) << tenth;
}

TEST(EOMetadata, NameModeIdentifiers) {
    // With names as identifiers, the coverage is still passed as number 1, but its name takes the
    // number's place in the gml:id values: eop_dem, not eop_1.
    DocsService service({GeographicDem()}, EarthObservation(), false);
    service.Server().m_serverObject =
        MakeComInterface<IServerObject, TimeImageService>(TimeDescription{});
    const std::string block = Block(service.Server(), 1, u"");
    for (const char* id : {"eop_dem", "footprint_dem", "tp_dem", "ti_dem"})
        EXPECT_TRUE(Has(block, std::string("gml:id=\"") + id + "\"")) << id;
    EXPECT_TRUE(Has(block, "<eop:identifier>dem</eop:identifier>"));
}

TEST(EOMetadata, WithoutTimeOnlyTheObservationElement) {
    DocsService service({GeographicDem()}, EarthObservation());
    // Compared as a whole, line breaks and indents included, so any element added for a service
    // without time shows up here.
    EXPECT_EQ(Block(service.Server(), 1, u""),
              "   <gmlcov:metadata>\n"
              "     <gmlcov:Extension>\n"
              "       <wcseo:EOMetadata>\n"
              "         <eop:EarthObservation gml:id=\"eop_1\">\n"
              "         </eop:EarthObservation>\n"
              "       </wcseo:EOMetadata>\n"
              "     </gmlcov:Extension>\n"
              "   </gmlcov:metadata>\n");
}

TEST(EOMetadata, GetCoverageAnswersRecordTheRequest) {
    DocsService service({GeographicDem()}, EarthObservation());
    WCSServer& server = service.Server();
    // The reference is set directly, as finished markup. It must come through without a second
    // escaping, so &amp; stays as it is, while the UTF-16 é becomes the two UTF-8 bytes C3 A9.
    server.m_requestReference =
        u"            <ows:Reference xlink:href=\"http://h/w?a=1&amp;b=\u00e9\"/>\n";
    server.m_requestFormat.Assign(u"image/tiff");
    ResponseWriter out = ResponseWriter::Create();
    WriteCoverageEoMetadata(server, 1, out);
    EXPECT_TRUE(Has(std::string(out.Contents()),
                    "         </eop:EarthObservation>\n"
                    "         <wcseo:lineage>\n"
                    "           <wcseo:referenceGetCoverage>\n"
                    "            <ows:Reference xlink:href=\"http://h/w?a=1&amp;b=\xc3\xa9\"/>\n"
                    "           </wcseo:referenceGetCoverage>\n"
                    "         </wcseo:lineage>\n"
                    "       </wcseo:EOMetadata>\n"))
        << out.Contents();
    // Without a format there is no lineage.
    server.m_requestFormat.Assign(u"");
    // A second writer is used because the first still holds the block with the lineage. The
    // reference is still set, so the empty format alone decides.
    ResponseWriter plain = ResponseWriter::Create();
    WriteCoverageEoMetadata(server, 1, plain);
    EXPECT_FALSE(Has(std::string(plain.Contents()), "lineage"));
}

TEST(EOMetadata, DescriptionsCarryTheBlockOnlyWithTheProfile) {
    // The two services differ in one configuration key, SupportEOProfile. Without it not even the
    // wcseo prefix may appear; with it the block follows the CoverageId directly.
    DocsService off({GeographicDem()}, FullConfig());
    Answer plain =
        off.Ask("service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=Coverage1");
    EXPECT_FALSE(Has(plain.body, "gmlcov:metadata"));
    EXPECT_FALSE(Has(plain.body, "wcseo"));
    DocsService on({GeographicDem()}, EarthObservation());
    Answer eo = on.Ask("service=WCS&request=DescribeCoverage&version=2.0.1&CoverageID=Coverage1");
    EXPECT_TRUE(Has(eo.body, "</wcs:CoverageId>\n   <gmlcov:metadata>\n"));
}

}  // namespace
