/*
 * Writes the response document for a finished selection: the XML declaration, the root with its
 * counts, then a section for the coverages and one for the series. The coverage descriptions come
 * from the server and write directly to the same output as the XmlWriter, so the order of calls is
 * the order of the text. WriteSeries composes each series from its extent, identifier and time
 * period.
 */
#include "eo/eo_set_document.h"

#include <string>

#include "describe/bounded_by201.h"
#include "describe/coverage_facts.h"
#include "documents/temporal_fragment.h"
#include "eo/eo_selection.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "protocol/namespace_prologue.h"
#include "server/catalog_identity.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace {

namespace gml = document_names::gml;
namespace wcs = document_names::wcs20;
namespace wcseo = document_names::wcseo;

// The extent of the series' source, or the coverage's own extent when the coverage has no
// source (the single coverage of an image service rendered by the service itself), in the
// reference system the coverage is published in.
ComPtr<IEnvelope> SeriesExtent(WCSBaseServer& server, LONG coverage) {
    ComPtr<IEnvelope> extent;
    ComPtr<IRasterProps> props = ComPtr<IUnknown>(server.GetCoverageSource(coverage)).As<IRasterProps>();
    // The result code is not looked at; an extent left null leads to the coverage's own extent
    // below.
    if (props) props->get_Extent(extent.Out());
    if (!extent) server.GetCoverageExtent(coverage, extent.Out());
    // Null is a possible result, and WriteSeries passes it on to WriteBoundedBy.
    if (!extent) return extent;
    ComPtr<IEnvelope> projected;
    // Project changes the envelope in place, so it works on a clone. If cloning fails, the extent
    // is returned unprojected.
    if (FAILED(extent->Clone(projected.Out())) || !projected) return extent;
    ComPtr<ISpatialReference> reference;
    server.CreateSpatialReference(CoverageCrsCode(server, coverage), reference.Out());
    // Without a reference system the clone keeps its original coordinates.
    if (reference) projected->Project(reference.Get());
    return projected;
}

void WriteSeries(WCSBaseServer& server, LONG coverage, XmlWriter& xml) {
    const std::u16string id = DatasetSeriesIdentifier(server, coverage);
    ComPtr<IEnvelope> extent = SeriesExtent(server, coverage);
    // The start tag is followed by a blank and the bounding box on the same line.
    XmlScope series(xml, wcseo::kDatasetSeriesDescription, {{gml::kId, GmlIdText(u"", id)}},
                    {.afterStart = " "});
    WriteBoundedBy(extent.Get(), xml);
    xml.Element(wcseo::kDatasetSeriesId, id);
    // The fragment is empty for a service without time, so the series then has no period.
    xml.Raw(TemporalFragment(server, TemporalKind::Period, id));
}

std::string CountAttributes(std::size_t count) {
    // Both attributes get the same number because the selection is not paged: 2 coverages and 1
    // series give 3. The text also ends the root's start tag.
    const std::string n = std::to_string(count);
    return " numberMatched = \"" + n + "\" numberReturned = \"" + n + "\">\n";
}

}  // namespace

void WriteEOCoverageSetDescription(WCSBaseServer& server, const EoSelection& selection,
                                   EoSections sections, ResponseWriter& out) {
    const std::u16string prologue = BuildNamespacePrologue(server, DocumentKind::EOCoverageSetDescription);
    XmlWriter xml(out);
    xml.Raw(kXmlDeclaration);
    WriteRootStart(out, wcseo::kEOCoverageSetDescription, prologue, CountAttributes(selection.Size()));
    // WriteRootStart has already put out the start tag, so this scope is told so and is left with
    // the end tag.
    XmlScope root(xml, XmlScope::StartWritten{}, wcseo::kEOCoverageSetDescription, {.step = 1});
    // A section that is wanted but has nothing selected is left out entirely, with no empty
    // element.
    if (sections.coverages && !selection.coverages.empty()) {
        XmlScope descriptions(xml, wcs::kCoverageDescriptions, {}, {.step = 0});
        // The descriptions place themselves.
        for (LONG coverage : selection.coverages) server.DescribeCoverage201(coverage, out);
    }
    if (sections.series && !selection.series.empty()) {
        XmlScope descriptions(xml, wcseo::kDatasetSeriesDescriptions, {}, {.step = 1});
        for (LONG coverage : selection.series)
            if (coverage >= 1 && coverage <= server.m_coverageCount) WriteSeries(server, coverage, xml);
    }
}
