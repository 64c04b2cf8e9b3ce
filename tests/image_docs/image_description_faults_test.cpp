// What the image service descriptions must not do: change the values a later GetCoverage reads,
// ask the service for templates it does not know, describe a kept catalog by the viewID of
// another request, or let service texts break the documents.
#include <gtest/gtest.h>

#include <algorithm>

#include "image_fixture.h"
#include "server/response_writer.h"
#include "support/schema_validator.h"
#include "util/text_escape.h"

namespace imagedocs {
namespace {

using namespace std::string_literals;

// Each request names the dataset's own coverage first and the two template coverages after it,
// under the key its version uses. One answer therefore has to move from the dataset's six bands to
// the templates' one and two bands.
const char* const kDescribeTemplates[] = {
    "request=DescribeCoverage&version=1.0.0&coverage=landsat,landsat_NDVI,landsat_Band_Ratio",
    "request=DescribeCoverage&version=1.1.2&identifiers=landsat,landsat_NDVI,landsat_Band_Ratio",
    "request=DescribeCoverage&version=2.0.1&coverageId=landsat,landsat_NDVI,landsat_Band_Ratio",
};

// The results are keyed by the configured names, the same strings that go to PublishDataset. Both
// differ from the raster in band count, so a template value that stays behind in the server shows
// up.
void PublishTemplates(ImageDocsService& service) {
    service.Service().spec.templateResults[u"NDVI"] = {1, 9, -2.0};
    service.Service().spec.templateResults[u"Band Ratio"] = {2, 10, std::nullopt};
    service.PublishDataset(LandsatRaster(), {u"NDVI", u"Band Ratio"});
}

// The server's members are compared rather than its answers, because they are what has to be
// unchanged once a description is written.
TEST(ImageDescriptionFaults, TemplateDescriptionsLeaveTheServiceValuesAlone) {
    ImageDocsService service;
    PublishTemplates(service);
    WCSImageServer& server = service.Server();
    // Taken after publishing and before the first request, so that the first answer is checked
    // too. PublishDataset has set the band count to 6; a leak from the templates would leave 1 or
    // 2 here.
    const LONG bands = server.m_bandCount;
    const LONG pixelType = server.m_pixelType;
    const auto names = server.m_bandNames;
    for (const char* request : kDescribeTemplates) {
        SCOPED_TRACE(request);
        const Response answer = service.Ask("service=WCS&"s + request);
        // An answer of another type ends the test, since unchanged members would then say nothing
        // about a description.
        ASSERT_EQ(answer.contentType, "text/xml");
        // Compared inside the loop, so that the trace names the request after which a value
        // changed.
        EXPECT_EQ(server.m_bandCount, bands);
        EXPECT_EQ(server.m_pixelType, pixelType);
        EXPECT_EQ(server.m_bandNames, names);
    }
    // The template coverage itself is described with its template's two Float64 bands.
    const Response described = service.Ask(
        "service=WCS&request=DescribeCoverage&version=1.1.2&identifiers=landsat_Band_Ratio");
    // The type comes from the template's result: the 2 and 10 given for Band Ratio stand for two
    // bands of Float64.
    EXPECT_NE(described.body.find("<ows:DataType>Float64</ows:DataType>"), std::string::npos);
    // Finding Band_2 but no Band_3 fixes the count at two; with the dataset's count the keys would
    // run on to Band_6.
    EXPECT_NE(described.body.find("<Key>Band_2</Key>"), std::string::npos);
    EXPECT_EQ(described.body.find("<Key>Band_3</Key>"), std::string::npos);
}

// Band Ratio carries this test: it is configured with a space, but its coverage is called
// landsat_Band_Ratio. NDVI reads the same in both forms and could not show which one the server
// asked for.
TEST(ImageDescriptionFaults, TemplatesAreAskedForByTheirConfiguredNames) {
    ImageDocsService service;
    PublishTemplates(service);
    // The answers are dropped. The names the fake was asked for add up over the three versions and
    // are looked at together afterwards.
    for (const char* request : kDescribeTemplates) service.Ask("service=WCS&"s + request);
    const std::vector<std::u16string>& asked = service.Service().askedTemplates;
    // This check gives the two after it their weight, because both of those would also hold for a
    // list that stayed empty.
    EXPECT_NE(std::find(asked.begin(), asked.end(), u"Band Ratio"), asked.end());
    EXPECT_EQ(std::find(asked.begin(), asked.end(), u"Band_Ratio"), asked.end());
    // Coverage 1 is the dataset itself: no template is asked for it.
    EXPECT_EQ(std::find(asked.begin(), asked.end(), u"landsat"), asked.end());
}

// Unknown is published as a template, so landsat_Unknown is in the catalog, but templateResults
// has no entry for it.
TEST(ImageDescriptionFaults, TemplateWithoutResultInformationIsDescribedAsItsDataset) {
    ImageDocsService service;
    service.PublishDataset(LandsatRaster(), {u"Unknown"});
    const Response answer = service.Ask(
        "service=WCS&request=DescribeCoverage&version=2.0.1&coverageId=landsat_Unknown");
    EXPECT_EQ(answer.contentType, "text/xml");
    // Band_6 is the last of the raster's six bands, so finding it shows that the dataset's count
    // was used.
    EXPECT_NE(answer.body.find("<swe:field name=\"Band_6\">"), std::string::npos);
}

// A catalog built once in one mode answers later requests of the other kind in its own mode.
TEST(ImageDescriptionFaults, KeptCatalogIsDescribedInTheModeItWasBuiltIn) {
    // Capabilities and descriptions in the three versions, without a viewID; the loop asks for
    // each one again with a viewID added.
    const char* const requests[] = {
        "request=GetCapabilities&version=1.0.0",
        "request=GetCapabilities&version=1.1.2",
        "request=GetCapabilities&version=2.0.1",
        "request=DescribeCoverage&version=1.0.0&coverage=landsat",
        "request=DescribeCoverage&version=1.1.2&identifiers=landsat",
        "request=DescribeCoverage&version=2.0.1&coverageId=landsat",
    };
    ImageDocsService dataset;
    dataset.PublishDataset(LandsatRaster());
    // This service is published in service mode, the one above in dataset mode, so both modes are
    // asked with and without a view.
    ImageDocsService rendered;
    rendered.PublishServiceGrid(ServiceGrid{});
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        const Response plain = dataset.Ask("service=WCS&"s + request);
        const Response withView = dataset.Ask("service=WCS&"s + request + "&viewID=natural");
        EXPECT_EQ(plain.body, withView.body);
        // Equal bodies alone would also pass if both were empty, so the coverage's name has to be
        // in them.
        EXPECT_NE(plain.body.find("landsat"), std::string::npos);
    }
    // The service grid's single coverage is called landsat_scene, so it needs a request of its
    // own.
    const std::string describe = "service=WCS&request=DescribeCoverage&version=2.0.1&coverageId=landsat_scene";
    EXPECT_EQ(rendered.Ask(describe).body, rendered.Ask(describe + "&viewID=natural").body);
}

// The name and the description contain characters that XML reserves. They must come back escaped
// as text, while the identifier uses the cleaned form that a client can send in a request.
TEST(ImageDescriptionFaults, ServiceTextsAreEscapedAndTheCoverageKeepsItsIdentifier) {
    struct Case {
        const char* schema;
        const char* request;
    };
    // The descriptions ask for the cleaned identifier. In A&B<scene> the ampersand and both angle
    // brackets become one underscore each, which gives A_B_scene_.
    const Case cases[] = {
        {"wcs/1.0.0/wcsCapabilities.xsd", "request=GetCapabilities&version=1.0.0"},
        {"wcs/1.1/wcsGetCapabilities.xsd", "request=GetCapabilities&version=1.1.2"},
        {"local/wcs20-all.xsd", "request=GetCapabilities&version=2.0.1"},
        {"wcs/1.0.0/describeCoverage.xsd", "request=DescribeCoverage&version=1.0.0&coverage=A_B_scene_"},
        {"wcs/1.1/wcsDescribeCoverage.xsd", "request=DescribeCoverage&version=1.1.2&identifiers=A_B_scene_"},
        {"local/wcs20-all.xsd", "request=DescribeCoverage&version=2.0.1&coverageId=A_B_scene_"},
    };
    ServiceGrid grid;
    grid.name = u"A&B<scene>";
    grid.description = u"\"quoted\" & <marked>";
    // Ties the identifier written out in the requests above to the function that makes it. If the
    // cleaning rule changed, those requests would name a coverage that the catalog does not have.
    ASSERT_EQ(SanitizeCoverageName(grid.name), u"A_B_scene_");
    ImageDocsService service;
    service.PublishServiceGrid(grid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const Response answer = service.Ask("service=WCS&"s + c.request);
        ASSERT_EQ(answer.contentType, "text/xml") << answer.body;
        // The escaped form A&amp;B does not contain A&B, so these searches match raw text alone.
        EXPECT_EQ(answer.body.find("A&B"), std::string::npos);
        EXPECT_EQ(answer.body.find("<scene>"), std::string::npos);
        EXPECT_EQ(answer.body.find("<marked>"), std::string::npos);
        // The 1.0.0 capabilities are checked under their own kind of known deviations; the other
        // five requests pass no kind.
        const auto errors = wcstest::UnlistedErrors(
            wcstest::ValidityErrors(c.schema, answer.body),
            std::string(c.request).find("GetCapabilities&version=1.0.0") != std::string::npos
                ? "Capabilities10"
                : "");
        // ADD_FAILURE does not stop the test, so the remaining errors and requests are still
        // reported.
        for (const wcstest::SchemaError& error : errors) ADD_FAILURE() << wcstest::LineAndMessage(error);
    }
    const Response summary = service.Ask("service=WCS&request=GetCapabilities&version=1.1.2");
    // The exact text also rules out escaping twice, which would turn &amp; into &amp;amp; and
    // still pass the searches above.
    EXPECT_NE(summary.body.find("<ows:Title>A&amp;B&lt;scene&gt;</ows:Title>"), std::string::npos);
    const Response described =
        service.Ask("service=WCS&request=DescribeCoverage&version=2.0.1&coverageId=A_B_scene_");
    EXPECT_NE(described.body.find("<wcs:CoverageId>A_B_scene_</wcs:CoverageId>"), std::string::npos);
}

// The published catalog has one coverage, with the number 1. The numbers tried are the one before
// it, the one after it and a negative one.
TEST(ImageDescriptionFaults, NumbersOutsideTheCatalogWriteNothing) {
    ImageDocsService service;
    service.PublishServiceGrid(ServiceGrid{});
    WCSImageServer& server = service.Server();
    for (LONG coverage : {0L, 2L, -1L}) {
        // A new writer for each number is shared by the four calls, so the size check at the end
        // covers them all.
        ResponseWriter out = ResponseWriter::Create();
        EXPECT_EQ(server.DescribeCoverage10(coverage, out), E_INVALIDARG);
        EXPECT_EQ(server.DescribeCoverage11(coverage, out), E_INVALIDARG);
        EXPECT_EQ(server.DescribeCoverage201(coverage, out), E_INVALIDARG);
        // The brief entry reports S_OK for such a number where the descriptions report
        // E_INVALIDARG, so the empty writer is what shows that it was skipped.
        EXPECT_EQ(server.WriteCoverageOfferingBrief(coverage, out), S_OK);
        EXPECT_EQ(out.Size(), 0u);
    }
}

}  // namespace
}  // namespace imagedocs
