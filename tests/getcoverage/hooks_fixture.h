#pragma once
// The fixture of the tests of the operations an image service replaces: the geographic raster
// (kGeoRaster) as coverage 1, served by a recording server whose server object carries time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "getcoverage/coverage_fixture.h"
#include "getcoverage/coverage_request.h"
#include "getcoverage/fake_services.h"
#include "server/problems.h"

namespace gctest {

// The dimension selection a recording server hands back.
class Selection final : public ComObject<IUnknown> {};

// A WCSServer that notes what the parsers hand to the replaced operations. A time range subset
// ("emptyVar[StdTime[..]]") gets a text and a selection of its own, one in 1999 a problem of
// the range subset; every other range subset and the subsets go to the base operations.
class RecordingServer final : public WCSServer {
public:
    HRESULT ParseRangeSubset11(LONG coverageIndex, std::u16string_view rangeSubset, std::u16string& interpolation,
                               ILongList* bands, std::u16string& rangeText, IUnknown** dimensionSelection,
                               IStringList* codes, IStringList* locators) override {
        rangeSubsets.emplace_back(rangeSubset);
        if (rangeSubset.find(u"1999") != std::u16string_view::npos) {
            Problems(codes, locators).Add(u"InvalidParameterValue", u"StdTime");
            return S_OK;
        }
        if (rangeSubset.find(u"emptyVar") == std::u16string_view::npos)
            return WCSServer::ParseRangeSubset11(coverageIndex, rangeSubset, interpolation, bands, rangeText,
                                                 dimensionSelection, codes, locators);
        interpolation = u"nearest";
        rangeText = u"range:" + std::u16string(rangeSubset);
        return m_selection.CopyTo(reinterpret_cast<Selection**>(dimensionSelection));
    }
    HRESULT ParseSubsets201(LONG coverageIndex, std::u16string_view rangeSubset, std::u16string_view subsets,
                            ISpatialReference* subsettingCrs, ISpatialReference* outputCrs, ILongList* bands,
                            LONG height, LONG width, std::u16string& rangeText, IUnknown** dimensionSelection,
                            std::string& gmlBody, IEnvelope** area, IStringList* codes,
                            IStringList* locators) override {
        sizes.emplace_back(width, height);
        if (failSubsets) return E_FAIL;
        const HRESULT hr = WCSServer::ParseSubsets201(coverageIndex, rangeSubset, subsets, subsettingCrs, outputCrs,
                                                      bands, height, width, rangeText, dimensionSelection, gmlBody,
                                                      area, codes, locators);
        rangeText = u"range201";
        gmlBody += "<!-- " + std::to_string(width) + "x" + std::to_string(height) + " -->";
        m_selection.CopyTo(reinterpret_cast<Selection**>(dimensionSelection));
        return hr;
    }
    HRESULT ExecuteGetCoverage10(CoverageRequest& request) override {
        Record(request);
        hadTime = request.timeSelection != nullptr;
        return WCSServer::ExecuteGetCoverage10(request);
    }
    HRESULT ExecuteGetCoverage11(CoverageRequest& request) override {
        Record(request);
        hadTime = request.timeSelection != nullptr;
        return WCSServer::ExecuteGetCoverage11(request);
    }
    HRESULT ExecuteGetCoverage201(CoverageRequest& request) override {
        Record(request);
        gmlBody = request.gmlBody;
        return WCSServer::ExecuteGetCoverage201(request);
    }

    std::vector<std::u16string> rangeSubsets;
    std::vector<std::pair<LONG, LONG>> sizes;
    bool executed = false, hadTime = false, failSubsets = false;
    std::u16string rangeText, images;
    std::string gmlBody;
    IUnknown* selection = nullptr;
    double width = 0, height = 0;
    ComPtr<Selection> m_selection = MakeComObject<Selection>();

private:
    void Record(const CoverageRequest& request) {
        executed = true;
        rangeText = request.rangeText;
        selection = request.dimensionSelection;
        images = request.images;
        width = request.width;
        height = request.height;
    }
};

// The recording server over the geographic raster; the service owns it.
class HooksFixture : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = new RecordingServer();
        service = std::make_unique<CoverageService>(std::vector<RasterSpec>{kGeoRaster}, recorder);
        recorder->m_serverObject = MakeComInterface<IServerObject, TimeService>(true);
    }
    RecordingServer* recorder = nullptr;
    std::unique_ptr<CoverageService> service;
};

}  // namespace gctest
