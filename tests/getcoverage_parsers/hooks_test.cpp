// The operations an image service replaces, seen from the 1.1.x and 2.0.1 parsers: what they
// are handed (the StdTime range subset, the sizes of both scaling passes) and how their
// results reach the execute operation.
#include <gtest/gtest.h>

#include "getcoverage/coverage_request.h"
#include "getcoverage/hooks_fixture.h"
#include "host/com/utf.h"
#include "host/geometry/interfaces.h"
#include "parsers_fixture.h"
#include "protocol/parameter_checks.h"

namespace {

using gcparse::Form;

using gctest::Selection;

using ReplacedOperations = gctest::HooksFixture;

TEST_F(ReplacedOperations, TimeOfA11RequestBecomesAStdTimeRangeSubset) {
    recorder->m_mdInfo = MakeComInterface<IUnknown, Selection>();
    const gctest::Answer kvp = gcparse::Ask(
        *service, Form::Kvp11,
        u"identifier=1&BoundingBox=0,0,1,1,&format=image/png&TimeSequence=2010-05-01&images=7");
    ASSERT_EQ(kvp.hr, S_OK) << kvp.bytes;
    ASSERT_EQ(recorder->rangeSubsets.size(), 1u);
    EXPECT_EQ(recorder->rangeSubsets[0], u"emptyVar[StdTime[2010-05-01]]");
    EXPECT_EQ(recorder->rangeText, u"range:emptyVar[StdTime[2010-05-01]]");
    EXPECT_EQ(recorder->selection, static_cast<IUnknown*>(recorder->m_selection.Get()));
    EXPECT_TRUE(recorder->hadTime);
    EXPECT_EQ(recorder->images, u"7");

    recorder->rangeSubsets.clear();
    const gctest::Answer xml = gcparse::AskXml(
        *service, Form::Xml11,
        "<GetCoverage xmlns=\"http://www.opengis.net/wcs/1.1.1\" xmlns:ows=\"http://www.opengis.net/ows/1.1\">"
        "<ows:Identifier>1</ows:Identifier><DomainSubset><TemporalSubset><TimePeriod>"
        "<BeginPosition>2010-01-01</BeginPosition><EndPosition>2010-03-01</EndPosition></TimePeriod>"
        "</TemporalSubset></DomainSubset><Output format=\"image/png\"/></GetCoverage>");
    ASSERT_EQ(xml.hr, S_OK) << xml.bytes;
    ASSERT_EQ(recorder->rangeSubsets.size(), 1u);
    EXPECT_EQ(recorder->rangeSubsets[0], u"emptyVar[StdTime[2010-01-01/2010-03-01]]");

    // Outside the service's time: refused before the range subset.
    recorder->rangeSubsets.clear();
    const gctest::Answer outside = gcparse::Ask(
        *service, Form::Kvp11, u"identifier=1&BoundingBox=0,0,1,1,&format=image/png&TimeSequence=2015-01-01");
    EXPECT_EQ(outside.hr, E_INVALIDARG);
    EXPECT_EQ(gcparse::Problems(outside.bytes), (std::vector<std::string>{"InvalidParameterValue/Time"}));
    EXPECT_TRUE(recorder->rangeSubsets.empty());
}

TEST_F(ReplacedOperations, SubsetsAreDescribedAtTheSizeThatIsExported) {
    // Untrimmed, the first pass gives the final size: one call.
    ASSERT_EQ(gcparse::Ask(*service, Form::Kvp201, u"coverageId=Coverage1&SCALEFACTOR=2").hr, S_OK);
    EXPECT_EQ(recorder->sizes, (std::vector<std::pair<LONG, LONG>>{{20, 10}}));
    EXPECT_EQ(recorder->rangeText, u"range201");
    EXPECT_EQ(recorder->selection, static_cast<IUnknown*>(recorder->m_selection.Get()));

    // A trim changes the size: the description is made again for the exported grid.
    recorder->sizes.clear();
    const gctest::Answer trimmed = gcparse::Ask(
        *service, Form::Kvp201, u"coverageId=Coverage1&subset=x(11,12.5)&subset=y(48.5,49.5)&SCALEFACTOR=0.5&images=3");
    ASSERT_EQ(trimmed.hr, S_OK) << trimmed.bytes.substr(0, 400);
    EXPECT_EQ(recorder->sizes, (std::vector<std::pair<LONG, LONG>>{{80, 40}, {30, 20}}));
    EXPECT_EQ(recorder->width, 30);
    EXPECT_EQ(recorder->height, 20);
    EXPECT_NE(recorder->gmlBody.find("<!-- 30x20 -->"), std::string::npos);
    EXPECT_EQ(recorder->images, u"3");
}

TEST_F(ReplacedOperations, AFailedSubsetOperationIsOneReport) {
    recorder->failSubsets = true;
    const gctest::Answer answer = gcparse::Ask(*service, Form::Kvp201, u"coverageId=Coverage1&format=image/png");
    EXPECT_EQ(answer.hr, E_FAIL);
    EXPECT_EQ(gcparse::Problems(answer.bytes),
              (std::vector<std::string>{"Failed to get coverage data/image/png failed to get coverage data"}));
    EXPECT_FALSE(recorder->executed);
}

}  // namespace
