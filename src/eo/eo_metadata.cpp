/*
 * Writes the Earth observation metadata of one coverage as nested XML: times, footprint and
 * identifier, then an optional lineage element. WriteCoverageEoMetadata supplies the lineage flag
 * to WriteEOMetadata, which opens the outer elements and passes its XmlWriter on to
 * WriteObservation. Each element stays open as long as its XmlScope lives, so block ends and early
 * returns decide the nesting. The times are those of the whole service; the coverage number
 * settles only the identifier and the footprint.
 */
#include "eo/eo_metadata.h"

#include <string>

#include "capabilities/coverage_box.h"
#include "capabilities/document_text.h"
#include "eo/temporal_fragment.h"
#include "getcoverage/response_eo.h"
#include "host/com/utf.h"
#include "server/catalog_identity.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace eop = document_names::eop;
namespace gml = document_names::gml;
namespace gmlcov = document_names::gmlcov;
namespace om = document_names::om;
namespace wcseo = document_names::wcseo;

// "%.15g" of each value, separated by blanks.
std::string Positions(std::initializer_list<double> values) {
    // The values 50 and 10 give "50 10", with no blank at either end.
    std::string line;
    for (double value : values) {
        if (!line.empty()) line += ' ';
        line += FormatG15(value);
    }
    return line;
}

// A time fragment inside the block: 13 more blanks before its first line only.
void WriteFragment(XmlWriter& xml, std::string_view name, const std::string& fragment) {
    // The fragment is finished markup with its own indentation and so goes out raw. Its first line
    // already has 6 blanks and ends up 19 in, while the lines after it keep their 6 or 8.
    XmlScope element(xml, name, 11);
    xml.Indent(13);
    xml.Raw(fragment);
}

// The three gml:id values share one identifier and differ by prefix, which keeps them distinct
// within the document.
void WriteFootprint(XmlWriter& xml, const CoverageBox& box, std::u16string_view id) {
    XmlScope feature(xml, om::kFeatureOfInterest, 11);
    XmlScope footprint(xml, eop::kFootprint, 13, {{gml::kId, GmlIdText(u"footprint_", id)}});
    XmlScope extent(xml, eop::kMultiExtentOf, 15);
    XmlScope surface(xml, gml::kMultiSurface, 17,
                     {{gml::kId, GmlIdText(u"multisurface_", id)},
                      {document_names::attribute::kSrsName, EpsgName(4326)}});
    XmlScope members(xml, gml::kSurfaceMembers, 19);
    XmlScope polygon(xml, gml::kPolygon, 23, {{gml::kId, GmlIdText(u"polygon_", id)}});
    XmlScope exterior(xml, gml::kExterior, 23);
    XmlScope ring(xml, gml::kLinearRing, 27);
    // For longitude 10 to 20 and latitude 40 to 50 the lines are "50 10 50 20", "40 20 40 10" and
    // "50 10". The last pair repeats the first because a gml:LinearRing must be closed. The axis
    // order is that of EPSG:4326, named on the surface.
    XmlScope posList(xml, gml::kPosList, 29);
    // Latitude first, from the upper-left corner clockwise and back.
    for (const std::string& line :
         {Positions({box.ymax, box.xmin, box.ymax, box.xmax}),
          Positions({box.ymin, box.xmax, box.ymin, box.xmin}), Positions({box.ymax, box.xmin})}) {
        xml.Indent(31);
        xml.Raw(line);
        xml.LineFeed();
    }
}

void WriteObservation(WCSBaseServer& server, LONG coverage, XmlWriter& xml,
                      std::u16string_view id) {
    XmlScope observation(xml, eop::kEarthObservation, 9, {{gml::kId, GmlIdText(u"eop_", id)}});
    const std::string phenomenon = TemporalFragment(server, TemporalKind::Period, id);
    // Without a service time the observation element stays empty: the footprint and the identifier
    // are left out along with the times.
    if (phenomenon.empty()) return;
    WriteFragment(xml, om::kPhenomenonTime, phenomenon);
    // The instant is the end of the period. Its "ti_" id and the period's "tp_" id keep the two
    // apart although both are built on the same identifier.
    WriteFragment(xml, om::kResultTime, TemporalFragment(server, TemporalKind::Instant, id));
    xml.EmptyElement(om::kProcedure, 11);
    xml.EmptyElement(om::kObservedProperty, 11);
    WriteFootprint(xml, LonLatBox(server, coverage), id);
    xml.EmptyElement(om::kResult, 11);
    XmlScope property(xml, eop::kMetaDataProperty, 11);
    XmlScope metadata(xml, eop::kEarthObservationMetaData, 13);
    xml.Element(eop::kIdentifier, id, 15);
    xml.Element(eop::kAcquisitionType, "NOMINAL", 15);
    xml.Element(eop::kStatus, "ARCHIVED", 15);
}

}  // namespace

void WriteEOMetadata(WCSBaseServer& server, LONG coverage, std::u16string_view lineageFlag,
                     ResponseWriter& out) {
    // The identifier of the 1.x documents: the number in numeric mode, the name otherwise.
    const std::u16string id = CoverageIdentifier10(server, coverage);
    XmlWriter xml(out);
    XmlScope metadata(xml, gmlcov::kMetadata, 3);
    XmlScope extension(xml, gmlcov::kExtension, 5);
    XmlScope eoMetadata(xml, wcseo::kEOMetadata, 7);
    // The observation's scope ends inside this call, which makes the lineage element below its
    // sibling and not its child.
    WriteObservation(server, coverage, xml, id);
    // Only emptiness counts; the text of the flag is not written.
    if (lineageFlag.empty()) return;
    XmlScope lineage(xml, wcseo::kLineage, 9);
    XmlScope reference(xml, wcseo::kReferenceGetCoverage, 11);
    xml.Raw(Utf16ToUtf8(RequestReferenceOf(server)));
}

void WriteCoverageEoMetadata(WCSBaseServer& server, LONG coverageIndex, ResponseWriter& output) {
    // The request format serves as the flag, so lineage appears when RequestFormatOf returns
    // something.
    WriteEOMetadata(server, coverageIndex, RequestFormatOf(server), output);
}
