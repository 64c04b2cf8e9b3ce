// Whole capabilities and description documents of WCS 1.0.0 and 1.1.x, compared byte for byte
// with the files under tests/golden/v1x/.
//
// After a deliberate change of the documents, rewrite the files from the program's output with
//     WCS_UPDATE_GOLDEN=1 build/tests/test_docs1x --gtest_filter='GoldenDocuments*'
// and review the difference before committing it. A mismatch leaves the document written under
// the system's temporary folder, in wcs_golden_actual/ (its path is printed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "docs_fixture.h"

namespace docs1x {
namespace {

// The folder comes from a path fixed at build time, so the test finds its files from any working
// directory.
const std::filesystem::path kGoldenDir =
    std::filesystem::path(WCS_TEST_SOURCE_DIR) / "golden" / "v1x";

// In update mode the file is overwritten and nothing is compared, so such a run only tells whether
// the requests succeeded. Otherwise the status and the bytes are checked separately, and a wrong
// status does not hide a difference in the text.
void ExpectGolden(const std::string& file, const Answer& answer) {
    EXPECT_EQ(answer.hr, S_OK) << file;
    const std::filesystem::path golden = kGoldenDir / file;
    if (std::getenv("WCS_UPDATE_GOLDEN") != nullptr) {
        WriteFile(golden, answer.bytes);
        return;
    }
    const std::string expected = ReadFile(golden);
    // An empty golden file counts as absent, so a document can never pass by matching nothing.
    ASSERT_FALSE(expected.empty()) << "missing golden file " << golden;
    if (answer.bytes != expected) {
        const std::filesystem::path actual =
            std::filesystem::temp_directory_path() / "wcs_golden_actual" / file;
        WriteFile(actual, answer.bytes);
        ADD_FAILURE() << file << " differs; the document written is " << actual;
    }
}

std::vector<RasterSpec> TwoCoverages() {
    std::vector<RasterSpec> five = FiveCoverages();
    return {five[0], five[1]};
}

// The request is held as a function, so that it runs in the loop against the one service the test
// has built.
struct GoldenCase {
    const char* file;
    std::function<Answer(DocsService&)> answer;
};

TEST(GoldenDocuments, Capabilities) {
    DocsService service(TwoCoverages(), FullConfig());
    const GoldenCase cases[] = {
        {"capabilities100.xml", [](DocsService& s) { return s.Capabilities10(u"/"); }},
        {"capabilities100_content.xml",
         [](DocsService& s) { return s.Capabilities10(u"/WCS_Capabilities/ContentMetadata"); }},
        {"capabilities110.xml", [](DocsService& s) { return s.Capabilities11(u"1.1.0", u""); }},
        {"capabilities111.xml", [](DocsService& s) { return s.Capabilities11(u"1.1.1", u"All"); }},
        {"capabilities112_provider.xml",
         [](DocsService& s) { return s.Capabilities11(u"1.1.2", u"ServiceProvider"); }},
    };
    for (const GoldenCase& c : cases) ExpectGolden(c.file, c.answer(service));
}

TEST(GoldenDocuments, CapabilitiesOfAnEmptyCatalog) {
    // No coverages and no settings: the documents must still be complete, with the service's own
    // defaults in them.
    DocsService service({}, {});
    ExpectGolden("capabilities100_empty.xml", service.Capabilities10(u"/"));
    ExpectGolden("capabilities111_empty.xml", service.Capabilities11(u"1.1.1", u""));
}

TEST(GoldenDocuments, Descriptions) {
    DocsService service(FiveCoverages(), FullConfig());
    // An empty coverage parameter describes all coverages in 1.0.0. In 1.1.x it is an error, so
    // the next request has to name all five.
    ExpectGolden("describe100.xml", service.Describe10(u""));
    ExpectGolden("describe111.xml", service.Describe11(u"1.1.1", u"dem,utm,rgb,palette,nodata"));
    ExpectGolden("describe110_dem.xml", service.Describe11(u"1.1.0", u"dem"));
}

TEST(GoldenDocuments, DescriptionsWithSwappedAxesAndLimits) {
    // Both settings reach the service through its configuration, and one document per protocol
    // family pins their effect on the same coverage.
    Config config = {
        {u"DoSwapAxis", u"true"}, {u"MaxImageWidth", u"4000"}, {u"MaxImageHeight", u"3000"}};
    DocsService service({FiveCoverages()[0]}, config);
    ExpectGolden("describe100_swap.xml", service.Describe10(u"dem"));
    ExpectGolden("describe112_swap.xml", service.Describe11(u"1.1.2", u"dem"));
}

TEST(GoldenDocuments, DescriptionWithBandValueRanges) {
    DocsService service({FiveCoverages()[4]}, {});
    // The flag is changed on the running service, so it must be cleared before the request whose
    // document depends on it.
    service.Server().m_rgbImagery = false;
    ExpectGolden("describe111_ranges.xml", service.Describe11(u"1.1.1", u"nodata"));
}

}  // namespace
}  // namespace docs1x
