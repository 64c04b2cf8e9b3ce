#pragma once
// Calls of the 1.1.x and 2.0.1 GetCoverage parsers on the shared fixture service, and the
// readers of their answers: the problems of a report, the parts of a multipart answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "getcoverage/coverage_fixture.h"
#include "getcoverage/gdal_comparison.h"
#include "getcoverage/multipart_reading.h"

namespace gcparse {

enum class Form { Kvp11, Xml11, Kvp201, Xml201 };

gctest::Answer Ask(gctest::CoverageService& service, Form form, const std::u16string& query);
gctest::Answer AskXml(gctest::CoverageService& service, Form form, const std::string& document);

// The tests of one protocol version over one service for the whole suite; before each test the
// service answers as that version and the files an earlier test stored are gone. Suite names
// its rasters (Rasters()), its version text (kVersion) and its two forms (kKvp, kXml).
template <class Suite>
class VersionSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = std::make_unique<gctest::CoverageService>(Suite::Rasters()); }
    static void TearDownTestSuite() { service.reset(); }
    void SetUp() override {
        service->Server().m_requestVersion.Assign(Suite::kVersion);
        for (const auto& file : service->OutputFiles()) std::filesystem::remove(file);
    }
    static gctest::Answer Kvp(const std::u16string& query) { return Ask(*service, Suite::kKvp, query); }
    static gctest::Answer Xml(const std::string& document) { return AskXml(*service, Suite::kXml, document); }
    static inline std::unique_ptr<gctest::CoverageService> service;
};

// "Code/locator" of each exception of an OWS 1.1 or 2.0 report.
std::vector<std::string> Problems(const std::string& report);

// The value of the first attribute name="..." at or after from; empty when there is none.
std::string AttributeAfter(const std::string& text, std::size_t from, const std::string& name);

// The text of every element of that (prefixed) name, in document order.
std::vector<std::string> ElementTexts(const std::string& document, const std::string& name);

// The parts of a multipart answer (split by Python's email package); empty when it is none.
std::vector<gctest::MimePart> Parts(const gctest::Answer& answer);

// A Coverages manifest against the WCS 1.1 schema. The manifest writer puts Reference in the wcs
// namespace where the schema wants ows:Reference (reported to its owner); nothing else may fail.
// True as well when the schemas are not available.
bool ManifestValid(const std::string& manifest, std::string* message);

// The coverage part (last part) of a multipart answer opened with GDAL.
struct Image {
    explicit Image(const gctest::Answer& answer, const std::string& extension = "tif");
    std::vector<gctest::MimePart> parts;
    std::unique_ptr<gctest::OpenedImage> image;
    GDALDataset* Get() const { return image ? image->Get() : nullptr; }
};

}  // namespace gcparse
