// The shared checks that need the service object: size limit and its log record, band numbers,
// the time parameter against a service time reference, the dimension filter hand-over.
#include <gtest/gtest.h>

#include "coverage_fixture.h"
#include "fake_services.h"
#include "getcoverage/coverage_request.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/log_sink.h"
#include "host/services/interfaces.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "protocol/parameter_checks.h"
#include "support/scoped_value.h"
#include "util/host_object.h"

namespace {

using gctest::CoverageService;
using gctest::TimeService;

// Reads the two parallel problem lists back as "code/locator" strings, so a test can compare all
// problems with one vector. The count comes from the locators and the same index is used on both
// lists, so codes and locators have to be added in pairs.
struct Lists : Problems {
    std::vector<std::string> All() const {
        std::vector<std::string> all;
        LONG count = 0;
        Locators()->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            // Both pointers start as null on each pass and are freed after the UTF-8 copy.
            // SysFreeString accepts null, so an element that was not delivered needs no special
            // case.
            BSTR code = nullptr, locator = nullptr;
            Codes()->get_Element(i, &code);
            Locators()->get_Element(i, &locator);
            all.push_back(Utf16ToUtf8(BstrView(code)) + "/" + Utf16ToUtf8(BstrView(locator)));
            SysFreeString(code);
            SysFreeString(locator);
        }
        return all;
    }
};

class Checks : public ::testing::Test {
protected:
    // One service is built for the whole suite and its tests share it. A test that changes a
    // server member must not leave the change behind, which is why the members are held in a
    // ScopedValue.
    static void SetUpTestSuite() {
        service = new CoverageService({gctest::kRgbRaster});
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    static CoverageService* service;
};
CoverageService* Checks::service = nullptr;

TEST_F(Checks, ImageSizeLimitAndItsLogRecord) {
    WCSBaseServer& server = service->Server();
    wcstest::ScopedValue codeBase(server.m_logCodeBase, 15000);
    wcstest::ScopedValue width(server.m_maxImageWidth, 4000);
    wcstest::ScopedValue height(server.m_maxImageHeight, 3000);
    {
        // Exactly 4000 x 3000 is still accepted: the limits are inclusive.
        Lists lists;
        CheckImageSizeLimit(server, 4000, 3000, lists);
        EXPECT_TRUE(lists.All().empty());
    }
    // The capture starts after the accepted request, so the single record expected below can only
    // come from the refused one.
    ScopedLogCapture capture(kLogLevelDebug);
    Lists lists;
    // One column too many is enough; the height is still at its limit.
    CheckImageSizeLimit(server, 4001, 3000, lists);
    EXPECT_EQ(lists.All(),
              std::vector<std::string>{"UnSupportedCombination/Request image size exceeds allowed limit."});
    const auto entries = capture.Entries();
    // Fatal on a mismatch, because entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 5);
    EXPECT_EQ(entries[0].source, "GetCoverage");
    // The record's code is an offset from the server's code base, here 15000 + 12007 = 27007, so
    // it moves with m_logCodeBase.
    EXPECT_EQ(entries[0].code, 15000 + 12007);
    EXPECT_EQ(entries[0].text, "Request dimension exceeds allowed limit 4000 x 3000.");

    // A height limit of -1 switches off the whole check, not just the height: the width limit is
    // still 4000, yet a width of 1e9 passes.
    server.m_maxImageHeight = -1;
    Lists unlimited;
    CheckImageSizeLimit(server, 1e9, 1e9, unlimited);
    EXPECT_TRUE(unlimited.All().empty());
}

TEST_F(Checks, BandNumbersAgainstTheCoverageOrTheConfiguredCount) {
    WCSBaseServer& server = service->Server();
    struct Case {
        std::vector<LONG> bands;
        LONG configured;
        std::size_t problems;
    };
    // With a configured count of 0 the numbers are checked against coverage 1, which has three
    // bands; otherwise the configured count decides. So {5} passes with a count of 5 although the
    // coverage has no band 5, and {2} fails with a count of 1 although it has a band 2. Numbers
    // start at 1, and repeats and any order are allowed. {4, 5} holds two bad numbers but gives
    // one problem.
    const Case cases[] = {{{1, 2, 3}, 0, 0}, {{3, 3, 1}, 0, 0}, {{1, 0}, 0, 1}, {{4, 5}, 0, 1},
                          {{-1}, 0, 1},      {{5}, 5, 0},       {{2}, 1, 1}};
    // No new value is given here because the loop assigns the member itself for each case.
    wcstest::ScopedValue configured(server.m_bandCount);
    for (const auto& c : cases) {
        ComPtr<ILongList> bands = CreateHostObject<ILongList>(CLSID_LongList);
        for (LONG band : c.bands) bands->Add(band);
        server.m_bandCount = c.configured;
        // Fresh lists for each case, so the problems of one case do not add to the count of the
        // next.
        Lists lists;
        server.ValidateBands(1, bands.Get(), lists.Codes(), lists.Locators());
        EXPECT_EQ(lists.All().size(), c.problems);
        if (c.problems) {
            EXPECT_EQ(lists.All()[0], "InvalidParameterValue/Invalid Band Value");
        }
    }
    server.m_bandCount = 0;
    Lists none;
    // A null band list means the request named no bands, which is a success without a problem, not
    // a bad value.
    EXPECT_EQ(server.ValidateBands(1, nullptr, none.Codes(), none.Locators()), S_OK);
    EXPECT_TRUE(none.All().empty());
}

TEST_F(Checks, TimeParameterAgainstTheServiceTime) {
    WCSBaseServer& server = service->Server();
    struct Case {
        std::u16string text;
        bool problem;
        bool extent;  // an extent rather than an instant
    };
    // The service's time runs from 2010-01-01 to 2010-12-31. "2010-03-01,2011-01-01" passes
    // although its second date lies outside, since just the first is used. A start, an end and a
    // period make three parts, so the fourth in "2010/2011/P1Y/x" is refused.
    const Case cases[] = {
        {u"2010-05-01T00:00:00Z", false, false},
        {u"2010-05", false, false},
        {u"2010-01-01/2010-12-31", false, true},
        {u"2010-01-01/2010-06-30/P1D", false, true},
        {u"2010-03-01,2011-01-01", false, false},  // a list selects its first instant
        {u"2010/2011/P1Y/x", true, false},
        {u"2015-01-01", true, false},   // outside the service's time
        {u"2010-13-01", true, false},   // no calendar date
        {u"/2010-12-31", true, false},
        {u"2010-05-01/garbage", true, false},
    };
    // The time check asks the server object about time, so it is replaced by one that supports it.
    wcstest::ScopedValue timeService(server.m_serverObject, MakeComInterface<IServerObject, TimeService>(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        Lists lists;
        ComPtr<IUnknown> time;
        ParseTimeParameter(server, c.text, lists, time.Out());
        if (c.problem) {
            EXPECT_EQ(lists.All(), std::vector<std::string>{"InvalidParameterValue/Time"});
            EXPECT_FALSE(time);
            // There is no time object to look at after a problem.
            continue;
        }
        EXPECT_TRUE(lists.All().empty());
        ASSERT_TRUE(time);
        // The parser returns a plain IUnknown. Which interface the object answers to tells an
        // extent from an instant, and it must be one of the two, not both.
        EXPECT_EQ(static_cast<bool>(time.As<ITimeExtent>()), c.extent);
        EXPECT_EQ(static_cast<bool>(time.As<ITimeInstant>()), !c.extent);
    }
    // A text of one character counts as no time at all: neither a problem nor a selection, unlike
    // the malformed texts above.
    Lists shortText;
    ComPtr<IUnknown> none;
    ParseTimeParameter(server, u"x", shortText, none.Out());
    EXPECT_FALSE(none);
    EXPECT_TRUE(shortText.All().empty());

    // Without time support the text is not judged: the same four-part text that is a problem above
    // now passes silently and selects nothing.
    server.m_serverObject = MakeComInterface<IServerObject, TimeService>(false);
    Lists noTime;
    ParseTimeParameter(server, u"2010/2011/P1Y/x", noTime, none.Out());
    EXPECT_FALSE(none);
    EXPECT_TRUE(noTime.All().empty());
}

// Records the selection it is handed. The pointer is kept without a reference and serves for
// comparison only, so the test has to keep the selection alive.
class FilterTarget final : public ComObject<IDimensionFilterTarget> {
public:
    HRESULT put_DimensionFilter(IUnknown* selection) override {
        received = selection;
        return S_OK;
    }
    IUnknown* received = nullptr;
};

TEST_F(Checks, DimensionFilterGoesToASourceThatTakesIt) {
    ComPtr<FilterTarget> target = MakeComObject<FilterTarget>();
    ComPtr<ITimeInstant> selection = CreateHostObject<ITimeInstant>(CLSID_TimeInstant);
    EXPECT_EQ(ApplyDimensionFilter(service->Server(), target.Get(), nullptr), S_OK);
    // The field starts as null, so this shows just that no selection arrived.
    EXPECT_EQ(target->received, nullptr);
    EXPECT_EQ(ApplyDimensionFilter(service->Server(), target.Get(), selection.Get()), S_OK);
    // Compares pointers: the target gets the caller's object itself, not a copy or a wrapper.
    EXPECT_EQ(target->received, selection.Get());
    // A source that takes no selection is exported as it is.
    EXPECT_EQ(ApplyDimensionFilter(service->Server(), service->Server().GetCoverageSource(1), selection.Get()), S_OK);
}

TEST_F(Checks, CellSizeAndExtentOfACoverage) {
    double cellX = 0, cellY = 0;
    ASSERT_EQ(service->Server().GetCoverageCellSize(1, &cellX, &cellY), S_OK);
    EXPECT_DOUBLE_EQ(cellX, 0.5);
    EXPECT_DOUBLE_EQ(cellY, 0.5);
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(service->Server().GetCoverageExtent(1, extent.Out()), S_OK);
    double xmin, ymin, xmax, ymax;
    extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    // The raster starts at (0, 10) with 20 x 20 cells of 0.5, so it spans 20 * 0.5 = 10 units each
    // way and its lower left corner is (0, 0).
    EXPECT_EQ(std::vector<double>({xmin, ymin, xmax, ymax}), std::vector<double>({0, 0, 10, 10}));
    ComPtr<ISpatialReference> reference;
    extent->get_SpatialReference(reference.Out());
    LONG code = 0;
    ASSERT_TRUE(reference);
    reference->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);
    // The service holds one coverage, so number 9 is refused as an argument error.
    EXPECT_EQ(service->Server().GetCoverageExtent(9, extent.Out()), E_INVALIDARG);
}

}  // namespace
