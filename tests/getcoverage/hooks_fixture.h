#pragma once
// The fixture of the tests of the operations an image service replaces: the geographic raster
// (kGeoRaster) as coverage 1, served by a recording server whose server object carries time.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "getcoverage/coverage_fixture.h"
#include "getcoverage/fake_services.h"

namespace gctest {

// The dimension selection a recording server hands back.
class Selection final : public ComObject<IUnknown> {};

// Recorder: a WCSServer that notes what the parsers hand it; the service owns it.
template <class Recorder>
class HooksFixture : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = new Recorder();
        service = std::make_unique<CoverageService>(
            std::vector<RasterSpec>{kGeoRaster}, recorder);
        recorder->m_serverObject = MakeComInterface<IServerObject, TimeService>(true);
    }
    Recorder* recorder = nullptr;
    std::unique_ptr<CoverageService> service;
};

}  // namespace gctest
