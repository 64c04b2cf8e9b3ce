// The 2.0.1 DescribeCoverage answers beyond the golden documents: identifier lists, refused
// identifiers, RGB imagery, band names and no-data values past their lists, and the grid that
// GDAL's own reading of the raster gives.

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <sstream>

#include "describe/coverage_description201.h"
#include "docs_fixture.h"
#include "host/raster/interfaces.h"
#include "server/response_writer.h"
#include "util/base_array.h"

namespace {

using namespace docs2;

constexpr const char* kDescribe = "service=WCS&request=DescribeCoverage&version=2.0.1";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(DescribeCoverage201, IdentifierLists) {
    DocsService service({GeographicDem(), MultiBand()}, FullConfig());
    Answer twice =
        service.Ask(std::string(kDescribe) + "&CoverageID=Coverage2,Coverage2,,Coverage1");
    EXPECT_EQ(twice.contentType, "text/xml");
    EXPECT_EQ(Count(twice.body, "<wcs:CoverageDescription>"), 2u);
    EXPECT_LT(twice.body.find("Coverage2</wcs:CoverageId>"),
              twice.body.find("Coverage1</wcs:CoverageId>"));

    struct Refused {
        const char* query;
        const char* code;
        const char* locator;
    };
    for (const Refused& r :
         {Refused{"&CoverageID=", "MissingParameterValue", "COVERAGEID"},
          Refused{"&CoverageID=Coverage1,Coverage9", "NoSuchCoverage", "Coverage9"},
          Refused{"&CoverageID=dem", "NoSuchCoverage", "dem"}}) {
        SCOPED_TRACE(r.query);
        Answer answer = service.Ask(std::string(kDescribe) + r.query);
        EXPECT_TRUE(Has(answer.body, std::string("exceptionCode=\"") + r.code + "\""))
            << answer.body;
        EXPECT_TRUE(Has(answer.body, std::string("locator=\"") + r.locator + "\"")) << answer.body;
        EXPECT_FALSE(Has(answer.body, "wcs:CoverageDescriptions"));
        EXPECT_EQ(answer.properties, "{\"httpResponseCode\":404}");
    }
}

TEST(DescribeCoverage201, XmlRequests) {
    DocsService service({GeographicDem(), MultiBand()}, FullConfig(), false);
    const std::string start =
        "<wcs:DescribeCoverage xmlns:wcs=\"http://www.opengis.net/wcs/2.0\" service=\"WCS\" "
        "version=\"2.0.1\">";
    Answer named =
        service.Ask(start + "<wcs:CoverageId>rgb</wcs:CoverageId></wcs:DescribeCoverage>");
    EXPECT_EQ(named.contentType, "text/xml");
    EXPECT_TRUE(Has(named.body, "swe.xsd\">  <wcs:CoverageDescription>")) << named.body;
    EXPECT_TRUE(Has(named.body, "<wcs:CoverageId>rgb</wcs:CoverageId>"));

    Answer none = service.Ask(start + "</wcs:DescribeCoverage>");
    EXPECT_TRUE(Has(none.body, "locator=\"COVERAGEID\"")) << none.body;
    // Element names are compared with regard to case.
    Answer lower =
        service.Ask(start + "<wcs:coverageid>rgb</wcs:coverageid></wcs:DescribeCoverage>");
    EXPECT_TRUE(Has(lower.body, "exceptionCode=\"MissingParameterValue\"")) << lower.body;
    Answer unknown =
        service.Ask(start +
                    "<wcs:CoverageId>x</wcs:CoverageId><wcs:CoverageId>rgb</wcs:CoverageId>"
                    "</wcs:DescribeCoverage>");
    EXPECT_TRUE(Has(unknown.body, "locator=\"x\"")) << unknown.body;
}

TEST(DescribeCoverage201, RgbImageryHasNoConstraints) {
    DocsService service({Paletted(), GeographicDem()}, FullConfig(), true, true);
    Answer answer = service.Ask(std::string(kDescribe) + "&CoverageID=Coverage1");
    // The colormap became three colour bands.
    EXPECT_EQ(Count(answer.body, "<swe:field name="), 3u);
    for (const char* band : {"Band_1", "Band_2", "Band_3"})
        EXPECT_TRUE(Has(answer.body, std::string("<swe:field name=\"") + band + "\">")) << band;
    EXPECT_FALSE(Has(answer.body, "swe:constraint"));
}

TEST(DescribeCoverage201, BandsPastTheNameAndNoDataLists) {
    DocsService service({GeographicDem()}, FullConfig());
    WCSServer& server = service.Server();
    LONG width = 0;
    ComPtr<IRasterProps> props = ComPtr<IUnknown>(server.GetCoverageSource(1)).As<IRasterProps>();
    props->get_Width(&width);
    ComPtr<IEnvelope> extent;
    props->get_Extent(extent.Out());

    SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, 2);
    for (LONG i = 0; i < 2; ++i) {
        double value = -1.5 - i;
        SafeArrayPutElement(values, &i, &value);
    }
    VARIANT noData;
    VariantInit(&noData);
    noData.vt = VT_ARRAY | VT_R8;
    noData.parray = values;

    CoverageDescription201 description;
    description.coverage = 1;
    description.extent = extent.Get();
    description.columns = width;
    description.rows = 20;
    description.bandCount = 4;
    description.noData = &noData;
    description.pixelType = PT_FLOAT;
    ResponseWriter out = ResponseWriter::Create();
    WriteCoverageDescription201(server, description, out);
    VariantClear(&noData);
    const std::string text(out.Contents());
    for (const char* band : {"Band_1", "Band_2", "Band_3", "Band_4"})
        EXPECT_TRUE(Has(text, std::string("<swe:field name=\"") + band + "\">")) << band;
    EXPECT_EQ(Count(text, "<swe:nilValue "), 2u);
    EXPECT_TRUE(Has(text, ">-1.5</swe:nilValue>"));
    EXPECT_TRUE(Has(text, ">-2.5</swe:nilValue>"));
    // Without band value ranges every interval is the pixel type's range.
    EXPECT_EQ(Count(text, "<swe:interval>-3.4E+38 3.4E+38</swe:interval>"), 4u);

    // A prebuilt range type replaces the data record.
    description.rangeType = "      <swe:DataRecord>prebuilt</swe:DataRecord>\n";
    ResponseWriter prebuilt = ResponseWriter::Create();
    WriteCoverageDescription201(server, description, prebuilt);
    EXPECT_TRUE(Has(std::string(prebuilt.Contents()),
                    "    <gmlcov:rangeType>\n      <swe:DataRecord>prebuilt</swe:DataRecord>\n    "
                    "</gmlcov:rangeType>"));
}

TEST(DescribeCoverage201, IdentifiersThatAreNoNamesGetSoundIds) {
    RasterSpec odd = GeographicDem();
    odd.name = "1st(a)";
    DocsService service({odd}, FullConfig(), false);
    const std::u16string name(BstrView(service.Server().m_coverageNames[0]));
    Answer answer = service.Ask(std::string(kDescribe) + "&CoverageID=" + Utf16ToUtf8(name));
    ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
    const std::string body = answer.body;
    for (const std::string& id : AttributeValues(body, "gml:id"))
        EXPECT_TRUE(IsAsciiNcName(id)) << id;
    EXPECT_TRUE(Has(body, "<wcs:CoverageId>" + Utf16ToUtf8(name) + "</wcs:CoverageId>"));
}

// The grid a description states agrees with GDAL's own reading of the raster: size, the
// centre of the upper-left cell, the cell steps, in the axis order of the reference system.
TEST(DescribeCoverage201, GridAgreesWithTheRaster) {
    const std::vector<RasterSpec> rasters = {GeographicDem(), ProjectedUtm(), MultiBand()};
    DocsService service(rasters, FullConfig());
    for (std::size_t i = 0; i < rasters.size(); ++i) {
        const RasterSpec& spec = rasters[i];
        SCOPED_TRACE(spec.name);
        Answer answer =
            service.Ask(std::string(kDescribe) + "&CoverageID=Coverage" + std::to_string(i + 1));
        const std::string& body = answer.body;
        const std::pair<double, double> high = NumberPair(body, "gml:high");
        EXPECT_EQ(high.first, spec.width - 1);
        EXPECT_EQ(high.second, spec.height - 1);
        const std::pair<double, double> pos = NumberPair(body, "gml:pos");
        const bool latitudeFirst = spec.epsg == 4326;
        const double centreX = spec.originX + spec.cellX / 2,
                     centreY = spec.originY - spec.cellY / 2;
        EXPECT_DOUBLE_EQ(latitudeFirst ? pos.second : pos.first, centreX);
        EXPECT_DOUBLE_EQ(latitudeFirst ? pos.first : pos.second, centreY);
        std::vector<std::pair<double, double>> steps;
        for (const std::string& text : ElementTexts(body, "gml:offsetVector")) {
            std::istringstream numbers(text);
            std::pair<double, double> step;
            numbers >> step.first >> step.second;
            steps.push_back(step);
        }
        ASSERT_EQ(steps.size(), 2u);
        // The first vector walks along a row (one column), the second down a column (one row).
        if (latitudeFirst) {
            EXPECT_EQ(steps[0], std::make_pair(0.0, spec.cellX));
            EXPECT_EQ(steps[1], std::make_pair(-spec.cellY, 0.0));
        } else {
            EXPECT_EQ(steps[0], std::make_pair(spec.cellX, 0.0));
            EXPECT_EQ(steps[1], std::make_pair(0.0, -spec.cellY));
        }
    }
}

}  // namespace
