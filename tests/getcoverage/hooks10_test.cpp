// The hooks an image service replaces, seen from the 1.0.0 parsers: with multidimensional
// information the time becomes a StdTime range subset, whose text and selection reach the
// execute operation with the request's other values.
#include <gtest/gtest.h>

#include "getcoverage/coverage_request.h"
#include "getcoverage/hooks_fixture.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/geometry/interfaces.h"
#include "protocol/parameter_checks.h"
#include "util/host_object.h"

namespace {

using gctest::Selection;

class ImageServiceHooks : public gctest::HooksFixture {
protected:
    // The base set-up has to run first, since recorder is used right after it. Setting the
    // multidimensional information is what makes the parsers turn a time into a range subset.
    void SetUp() override {
        HooksFixture::SetUp();
        recorder->m_mdInfo = MakeComInterface<IUnknown, Selection>();
    }
};

TEST_F(ImageServiceHooks, KvpTimeBecomesAStdTimeRangeSubset) {
    const gctest::Answer answer = service->Kvp10(
        u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=40&height=20&format=PNG&time=2010-05-01&images=7,8");
    ASSERT_EQ(answer.hr, S_OK);
    // Fatal on a mismatch, because element 0 is read next.
    ASSERT_EQ(recorder->rangeSubsets.size(), 1u);
    EXPECT_EQ(recorder->rangeSubsets[0], u"emptyVar[StdTime[2010-05-01]]");
    EXPECT_TRUE(recorder->executed);
    // The execute operation gets the text with the "range:" prefix, not the subset as the parser
    // wrote it: what the range subset hook returned is what travels on.
    EXPECT_EQ(recorder->rangeText, u"range:emptyVar[StdTime[2010-05-01]]");
    // The cast brings both sides to IUnknown pointers, so this compares object identity.
    EXPECT_EQ(recorder->selection, static_cast<IUnknown*>(recorder->m_selection.Get()));
    // A KVP time also reaches the execute operation as a time of its own, next to the selection.
    EXPECT_TRUE(recorder->hadTime);
    EXPECT_EQ(recorder->images, u"7,8");
    EXPECT_EQ(recorder->width, 40);
}

TEST_F(ImageServiceHooks, XmlPeriodIsCheckedButOnlyTheRangeSubsetCarriesIt) {
    // The grid limits are inclusive, so 0 to 39 and 0 to 19 ask for 40 x 20 cells, the size the
    // KVP request gives directly.
    const std::string request =
        "<GetCoverage xmlns=\"http://www.opengis.net/wcs\" xmlns:gml=\"http://www.opengis.net/gml\">"
        "<sourceCoverage>1</sourceCoverage><domainSubset><spatialSubset>"
        "<gml:Envelope srsName=\"EPSG:4326\"><gml:pos>10 48</gml:pos><gml:pos>14 50</gml:pos></gml:Envelope>"
        "<gml:Grid><gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>39 19</gml:high>"
        "</gml:GridEnvelope></gml:limits></gml:Grid></spatialSubset>"
        "<TemporalSubset><TimePeriod><BeginPosition>2010-01-01</BeginPosition><EndPosition>2010-03-01</EndPosition>"
        "</TimePeriod></TemporalSubset></domainSubset><output><format>PNG</format></output></GetCoverage>";
    const gctest::Answer answer = service->Xml10(request);
    ASSERT_EQ(answer.hr, S_OK);
    ASSERT_EQ(recorder->rangeSubsets.size(), 1u);
    // The two positions are joined with a slash into one extent text.
    EXPECT_EQ(recorder->rangeSubsets[0], u"emptyVar[StdTime[2010-01-01/2010-03-01]]");
    // Unlike with KVP, no separate time arrives here; the selection below is what carries the
    // period.
    EXPECT_FALSE(recorder->hadTime);
    EXPECT_EQ(recorder->selection, static_cast<IUnknown*>(recorder->m_selection.Get()));

    // A period with one end is ignored.
    std::string oneEnd = request;
    // Removes the whole element, tags included, so the document stays well formed and just the end
    // of the period is gone.
    oneEnd.erase(oneEnd.find("<EndPosition>"), std::string("<EndPosition>2010-03-01</EndPosition>").size());
    // The first request left its entry in the recorder; without clearing it the check for an empty
    // list would fail.
    recorder->rangeSubsets.clear();
    EXPECT_EQ(service->Xml10(oneEnd).hr, S_OK);
    EXPECT_TRUE(recorder->rangeSubsets.empty());
}

TEST_F(ImageServiceHooks, ProblemsOfTheTimeOrItsSubsetStopTheRequest) {
    // Outside the service's time: refused before the range subset.
    gctest::Answer answer =
        service->Kvp10(u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=40&height=20&format=PNG&time=2015-01-01");
    EXPECT_EQ(answer.hr, E_INVALIDARG);
    // An empty list shows that the request stopped before the range subset hook was called.
    EXPECT_TRUE(recorder->rangeSubsets.empty());
    // A problem of the range subset is reported the same way.
    recorder->m_serverObject = MakeComInterface<IServerObject, gctest::TimeService>(false);
    // The service now reports no time support, so the service time check lets 1999-01-01 pass and
    // the date gets as far as the range subset, which raises the problem.
    answer = service->Kvp10(u"coverage=1&crs=EPSG:4326&bbox=10,48,14,50&width=40&height=20&format=PNG&time=1999-01-01");
    EXPECT_EQ(answer.hr, E_INVALIDARG);
    // The result code is the same for both refusals, so the message is what shows that this one
    // came from the subset.
    EXPECT_NE(answer.bytes.find("parameter StdTime is invalid"), std::string::npos);
    // Checked after both requests: neither may reach the execute operation.
    EXPECT_FALSE(recorder->executed);
}

}  // namespace
