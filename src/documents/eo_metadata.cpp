#include "documents/eo_metadata.h"

#include <string>

#include "documents/coverage_box.h"
#include "documents/document_text.h"
#include "documents/temporal_fragment.h"
#include "documents/eo_metadata.h"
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
    std::string line;
    for (double value : values) {
        if (!line.empty()) line += ' ';
        line += FormatG15(value);
    }
    return line;
}

// The block stands at three blanks wherever it is written.
constexpr int kMetadataIndent = 3;

// A time fragment inside the block: the element's content indentation before its first line
// only (the fragment's lines carry their own).
void WriteFragment(XmlWriter& xml, std::string_view name, const std::string& fragment) {
    XmlScope element(xml, name);
    xml.Indent();
    xml.Raw(fragment);
}

void WriteFootprint(XmlWriter& xml, const CoverageBox& box, std::u16string_view id) {
    XmlScope feature(xml, om::kFeatureOfInterest);
    XmlScope footprint(xml, eop::kFootprint, {{gml::kId, GmlIdText(u"footprint_", id)}});
    XmlScope extent(xml, eop::kMultiExtentOf);
    XmlScope surface(xml, gml::kMultiSurface,
                     {{gml::kId, GmlIdText(u"multisurface_", id)},
                      {document_names::attribute::kSrsName, EpsgName(4326)}});
    // The polygon stands two steps inside the members and the exterior at the polygon's own
    // indentation; the ring two steps inside the exterior.
    XmlScope members(xml, gml::kSurfaceMembers, {}, {.step = 2 * kXmlStep});
    XmlScope polygon(xml, gml::kPolygon, {{gml::kId, GmlIdText(u"polygon_", id)}}, {.step = 0});
    XmlScope exterior(xml, gml::kExterior, {}, {.step = 2 * kXmlStep});
    XmlScope ring(xml, gml::kLinearRing);
    XmlScope posList(xml, gml::kPosList);
    // Latitude first, from the upper-left corner clockwise and back.
    for (const std::string& line :
         {Positions({box.ymax, box.xmin, box.ymax, box.xmax}),
          Positions({box.ymin, box.xmax, box.ymin, box.xmin}), Positions({box.ymax, box.xmin})})
        xml.MarkupLine(line);
}

void WriteObservation(WCSBaseServer& server, LONG coverage, XmlWriter& xml,
                      std::u16string_view id) {
    XmlScope observation(xml, eop::kEarthObservation, {{gml::kId, GmlIdText(u"eop_", id)}});
    const std::string phenomenon = TemporalFragment(server, TemporalKind::Period, id);
    if (phenomenon.empty()) return;
    WriteFragment(xml, om::kPhenomenonTime, phenomenon);
    WriteFragment(xml, om::kResultTime, TemporalFragment(server, TemporalKind::Instant, id));
    xml.EmptyElement(om::kProcedure);
    xml.EmptyElement(om::kObservedProperty);
    WriteFootprint(xml, LonLatBox(server, coverage), id);
    xml.EmptyElement(om::kResult);
    XmlScope property(xml, eop::kMetaDataProperty);
    XmlScope metadata(xml, eop::kEarthObservationMetaData);
    xml.Element(eop::kIdentifier, id);
    xml.Element(eop::kAcquisitionType, "NOMINAL");
    xml.Element(eop::kStatus, "ARCHIVED");
}

}  // namespace

void WriteEOMetadata(WCSBaseServer& server, LONG coverage, std::u16string_view lineageFlag,
                     ResponseWriter& out) {
    // The identifier of the 1.x documents: the number in numeric mode, the name otherwise.
    const std::u16string id = CoverageIdentifier10(server, coverage);
    XmlWriter xml(out, kMetadataIndent);
    XmlScope metadata(xml, gmlcov::kMetadata);
    XmlScope extension(xml, gmlcov::kExtension);
    XmlScope eoMetadata(xml, wcseo::kEOMetadata);
    WriteObservation(server, coverage, xml, id);
    if (lineageFlag.empty()) return;
    XmlScope lineage(xml, wcseo::kLineage);
    XmlScope reference(xml, wcseo::kReferenceGetCoverage);
    xml.Raw(Utf16ToUtf8(RequestReferenceOf(server)));
}

void WriteCoverageEoMetadata(WCSBaseServer& server, LONG coverageIndex, ResponseWriter& output) {
    WriteEOMetadata(server, coverageIndex, RequestFormatOf(server), output);
}
