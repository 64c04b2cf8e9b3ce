// A request's dimension selection stays on the shared coverage source only while its export
// runs: the next request reads the source unfiltered.
#include <gtest/gtest.h>

#include <vector>

#include "coverage_fixture.h"
#include "getcoverage/export_coverage.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "util/host_object.h"

namespace {

class FilterHistory final : public ComObject<IDimensionFilterTarget> {
  public:
    HRESULT put_DimensionFilter(IUnknown* selection) override {
        history.push_back(selection);
        current = selection;
        return S_OK;
    }
    std::vector<IUnknown*> history;
    IUnknown* current = nullptr;
};

TEST(DimensionFilterScope, SelectionIsTakenOffAfterTheExport) {
    gctest::CoverageService service({gctest::kRgbRaster});
    ComPtr<FilterHistory> source = MakeComObject<FilterHistory>();
    ComPtr<ITimeInstant> selection = CreateHostObject<ITimeInstant>(CLSID_TimeInstant);
    {
        ExportPreparation preparation;
        preparation.filterKeeper =
            std::make_unique<DimensionFilterScope>(service.Server(), source.Get(), selection.Get());
        EXPECT_EQ(source->current, selection.Get());
    }
    EXPECT_EQ(source->current, nullptr);
    EXPECT_EQ(source->history.size(), 2u);
    // Without a selection the source is left as it is.
    { DimensionFilterScope none(service.Server(), source.Get(), nullptr); }
    EXPECT_EQ(source->history.size(), 2u);
}

}  // namespace
