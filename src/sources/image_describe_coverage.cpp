// The coverage descriptions of an image service in every version: the coverage the service
// renders itself is described from the service grid, a template coverage as its dataset with
// the bands the template puts out, every other dataset coverage as the base describes it.
#include <string>

#include "server/catalog_identity.h"
#include "host/raster/pixel_types.h"
#include "documents/document_text.h"
#include "describe/coverage_description11.h"
#include "describe/coverage_description201.h"
#include "describe/coverage_facts.h"
#include "describe/coverage_offering10.h"
#include "host/core/zo_string.h"
#include "sources/image_describe.h"
#include "sources/image_describe_md.h"
#include "sources/image_request.h"
#include "sources/wcs_image_server.h"

namespace {

// The describe methods test this before they look up a name or the facts, so a number below 1 or
// above the count does not reach the catalog lookups.
bool InCatalog(const WCSImageServer& server, LONG coverage) {
    return coverage >= 1 && coverage <= server.m_coverageCount;
}

// The 1.1.x value ranges of bands that all range over their pixel type ("minimums;maximums").
std::u16string PixelTypeRanges11(LONG pixelType, LONG bands) {
    // The text is widened one char at a time, which holds for the plain digits, signs and blanks
    // of a number range. It is then cut at its first blank and each half repeated once per band:
    // "0 255" with 3 bands becomes "0 0 0 ;255 255 255 ", every item followed by a blank.
    const std::string_view narrow = PixelValueRange(pixelType);
    const std::u16string range(narrow.begin(), narrow.end());
    const std::size_t blank = range.find(u' ');
    // Without a blank there is no pair to cut. The empty result makes DescribeCoverage11 leave the
    // band ranges unset.
    if (range.empty() || blank == std::u16string::npos) return {};
    std::u16string minimums, maximums;
    for (LONG band = 0; band < bands; ++band) {
        minimums += range.substr(0, blank) + u" ";
        maximums += range.substr(blank + 1) + u" ";
    }
    return minimums + u";" + maximums;
}

// The facts of a template coverage's dataset, with the band count and pixel type of what the
// template puts out.
bool ReadTemplateFacts(WCSImageServer& server, LONG coverage, const ImageLayout& output,
                       CoverageFacts& facts) {
    // The dataset is read first because the assignments below replace part of what it filled in.
    // Extent, columns and rows stay the dataset's; bands, pixel type and no-data values become the
    // template's, since those describe the pixels a client receives.
    if (!ReadCoverageFacts(server, coverage, facts)) return false;
    facts.bands = output.bands;
    facts.pixelType = output.pixelType;
    facts.noData = output.noData;
    return true;
}

}  // namespace

HRESULT WCSImageServer::DescribeCoverage10(LONG coverage, ResponseWriter& out) {
    if (!InCatalog(*this, coverage)) return E_INVALIDARG;
    const std::u16string name = CoverageName(*this, coverage);
    // The rendered coverage takes extent and size from the service grid, so no dataset facts are
    // read. Its name serves as the description too.
    if (m_buildMode == ImageBuildMode::Service) {
        zo::Variant noData = ServiceNoData(*this);
        return WriteCoverageOffering(*this, coverage, m_gridExtent.Get(), m_gridColumns, m_gridRows,
                                     m_bandCount, name, name, *noData.Get(), out);
    }
    // An empty layout means that no template output applies to this number, and the base then
    // describes the dataset unchanged.
    const std::optional<ImageLayout> output = TemplateCoverageLayout(*this, coverage);
    if (!output) return WCSBaseServer::DescribeCoverage10(coverage, out);
    CoverageFacts facts;
    if (!ReadTemplateFacts(*this, coverage, *output, facts)) return E_FAIL;
    return WriteCoverageOffering(*this, coverage, facts.extent.Get(), facts.columns, facts.rows,
                                 facts.bands, name, CoverageDescription(*this, coverage),
                                 *facts.noData.Get(), out);
}

HRESULT WCSImageServer::DescribeCoverage11(LONG coverage, ResponseWriter& out) {
    if (!InCatalog(*this, coverage)) return E_INVALIDARG;
    // This test comes before the build mode here, whereas DescribeCoverage201 looks at the build
    // mode first. Keep that in mind when changing the condition, as a catalog that met both would
    // take different paths in the two versions.
    if (HoldsMultidimensionalCoverage(*this)) return DescribeMultidimensional11(*this, coverage, out);
    const std::u16string name = CoverageName(*this, coverage);
    CoverageDescription11 values;
    values.coverage = coverage;
    values.name = name;
    if (m_buildMode == ImageBuildMode::Service) {
        // The description holds the pointer that Get() returns, so this variant has to stay in
        // scope until the write has returned. The same goes for facts further down.
        zo::Variant serviceNoData = ServiceNoData(*this);
        values.extent = m_gridExtent.Get();
        values.columns = m_gridColumns;
        values.rows = m_gridRows;
        values.bands = m_bandCount;
        values.description = name;
        values.noData = serviceNoData.Get();
        values.pixelType = m_pixelType;
        return WriteCoverageDescription11(*this, values, out);
    }
    const std::optional<ImageLayout> output = TemplateCoverageLayout(*this, coverage);
    if (!output) return WCSBaseServer::DescribeCoverage11(coverage, out);
    CoverageFacts facts;
    if (!ReadTemplateFacts(*this, coverage, *output, facts)) return E_FAIL;
    const std::u16string description = CoverageDescription(*this, coverage);
    values.extent = facts.extent.Get();
    values.columns = facts.columns;
    values.rows = facts.rows;
    values.bands = facts.bands;
    values.description = description;
    values.noData = facts.noData.Get();
    values.pixelType = facts.pixelType;
    const std::u16string ranges = PixelTypeRanges11(facts.pixelType, facts.bands);
    // Value ranges are stated for template output unless the service is RGB imagery or the pixel
    // type yields no range. The Service branch above does not set them.
    if (!ranges.empty() && !m_rgbImagery) values.bandValueRanges = ranges;
    return WriteCoverageDescription11(*this, values, out);
}

HRESULT WCSImageServer::DescribeCoverage201(LONG coverage, ResponseWriter& out) {
    if (!InCatalog(*this, coverage)) return E_INVALIDARG;
    CoverageDescription201 description;
    description.coverage = coverage;
    description.name = CoverageName(*this, coverage);
    if (m_buildMode == ImageBuildMode::Service) {
        zo::Variant serviceNoData = ServiceNoData(*this);
        description.extent = m_gridExtent.Get();
        description.columns = m_gridColumns;
        description.rows = m_gridRows;
        description.bandCount = m_bandCount;
        // Here the service's description is used, where the 1.0.0 and 1.1.x branches repeat the
        // coverage name.
        description.description = m_serviceDescription.View();
        description.noData = serviceNoData.Get();
        description.pixelType = m_pixelType;
        return WriteCoverageDescription201(*this, description, out);
    }
    // Reached only outside the Service build mode, because the branch above has returned. It must
    // precede the template lookup, or variables and dimensions would be described as plain bands.
    if (HoldsMultidimensionalCoverage(*this)) return DescribeMultidimensional201(*this, coverage, out);
    const std::optional<ImageLayout> output = TemplateCoverageLayout(*this, coverage);
    if (!output) return WCSBaseServer::DescribeCoverage201(coverage, out);
    CoverageFacts facts;
    // The facts are complete before the writer is called, so a failed read returns E_FAIL without
    // this method having written part of a description.
    if (!ReadTemplateFacts(*this, coverage, *output, facts)) return E_FAIL;
    description.extent = facts.extent.Get();
    description.columns = facts.columns;
    description.rows = facts.rows;
    description.bandCount = facts.bands;
    description.description = CoverageDescription(*this, coverage);
    description.noData = facts.noData.Get();
    description.pixelType = facts.pixelType;
    return WriteCoverageDescription201(*this, description, out);
}
