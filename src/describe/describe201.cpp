// The WCS 2.0.1 DescribeCoverage: the XML front end and the base class's description of one
// coverage. (The KVP front end is the shared list procedure of the dispatcher.)

#include <vector>

#include "documents/document_text.h"
#include "documents/xml_walk.h"
#include "describe/band_value_ranges.h"
#include "describe/coverage_description201.h"
#include "describe/describe.h"
#include "host/core/zo_string.h"
#include "host/raster/interfaces.h"
#include "describe/describe_coverage_list.h"
#include "protocol/parameter_checks.h"
#include "server/catalog_identity.h"
#include "server/problems.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"

namespace {

// Gives 0 when the raster is no band collection, because count keeps its starting value.
LONG BandCountOf(IUnknown* raster) {
    ComPtr<IRasterBandCollection> bands = ComPtr<IUnknown>(raster).As<IRasterBandCollection>();
    LONG count = 0;
    if (bands) bands->get_Count(&count);
    return count;
}

}  // namespace

HRESULT DescribeCoverage201Xml(RequestContext& context, IXmlReader* reader) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    Problems& problems = context.Found();
    if (!problems.IsValid()) return E_OUTOFMEMORY;
    // Every element named exactly "CoverageId", in document order.
    std::vector<std::u16string> identifiers;
    bool found = false;
    ForEachDescendant(reader, [&] {
        // This return leaves only the callback for the current element; the walk goes on with the
        // next one.
        if (CurrentElementName(reader) != u"CoverageId") return;
        // An element with empty text counts as found too, so it is passed on for resolving and not
        // reported as a missing parameter.
        found = true;
        identifiers.push_back(CurrentElementText(reader));
    });
    std::vector<LONG> coverages;
    if (!found) {
        // Without this problem the empty list would be answered with a description of every
        // coverage.
        problems.Add(u"MissingParameterValue", u"COVERAGEID");
    } else if (WithinDescribeLimit(server, identifiers.size(), problems, u"COVERAGEID")) {
        // The limit above counts identifiers as sent, while repeats are dropped only here. With a
        // limit of 2, the same identifier sent three times is refused.
        for (const std::u16string& identifier : identifiers)
            AppendCoverageId(server, DescribeListVersion::Wcs201, identifier, coverages, problems);
    }
    return WriteCoverageDescriptions(server, DescribeListVersion::Wcs201, coverages, problems,
                                     false, out);
}

// Fills a CoverageDescription201 from the raster and the server's settings, then hands it to the
// writer. Its rangeType stays empty, so the writer generates the data record itself.
HRESULT WCSBaseServer::DescribeCoverage201(LONG coverage, ResponseWriter& out) {
    if (coverage < 1 || coverage > m_coverageCount) return E_INVALIDARG;
    IUnknown* raster = GetCoverageSource(coverage);
    ComPtr<IRasterProps> props = ComPtr<IUnknown>(raster).As<IRasterProps>();
    if (!props) return E_FAIL;
    CoverageDescription201 description;
    description.coverage = coverage;
    description.name = CoverageName(*this, coverage);
    description.description = CoverageDescription(*this, coverage);
    ComPtr<IEnvelope> extent;
    props->get_Extent(extent.Out());
    // The description only borrows the extent, and further down the no-data value. Both locals
    // must therefore live until WriteCoverageDescription201 has returned.
    description.extent = extent.Get();
    props->get_Width(&description.columns);
    props->get_Height(&description.rows);
    // A band count set on the server wins over the raster's own; 0 means that none is set.
    description.bandCount = m_bandCount != 0 ? m_bandCount : BandCountOf(raster);
    zo::Variant noData;
    props->get_NoDataValue(noData.Out());
    description.noData = noData.Get();
    description.pixelType = m_pixelType;
    // -1 stands for no pixel type set on the server, and only then is the raster asked.
    if (m_pixelType == -1) props->get_PixelType(&description.pixelType);
    // When no ranges can be built the text becomes empty, which the description defines as having
    // none.
    description.bandValueRanges =
        BuildBandValueRanges(*this, raster, BandRangesLayout::PerBand).value_or(u"");
    return WriteCoverageDescription201(*this, description, out);
}
