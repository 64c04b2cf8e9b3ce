/*
 * Writes the bounding envelope of a coverage as GML and names the unit of a reference system. The
 * EPSG code of the envelope determines the system's name and one swap flag, and that flag orders
 * both the axis labels and the corner coordinates, so these stay in step. A null envelope still
 * produces the complete element, with zero coordinates, code 0 and unknown units.
 */
#include "describe/bounded_by201.h"

#include <string>

#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

namespace attribute = document_names::attribute;
namespace gml = document_names::gml;

}  // namespace

std::u16string UnitLabel(ISpatialReference* reference) {
    zo::BString name;
    if (auto projected = ComPtr<ISpatialReference>(reference).As<IProjectedCoordinateSystem>()) {
        projected->get_LinearUnitName(name.Out());
    } else if (auto geographic =
                   ComPtr<ISpatialReference>(reference).As<IGeographicCoordinateSystem>()) {
        geographic->get_AngularUnitName(name.Out());
    }
    // Reached with an empty name when the reference has neither interface, or when the getter
    // supplied no name.
    if (name.IsEmpty()) return u"unknown";
    return std::u16string(name.View());
}

void WriteBoundedBy(IEnvelope* envelope, XmlWriter& xml) {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    ComPtr<ISpatialReference> reference;
    LONG code = 0;
    std::u16string unit = u"unknown";
    if (envelope != nullptr) {
        envelope->QueryCoords(&xmin, &ymin, &xmax, &ymax);
        if (envelope->get_SpatialReference(reference.Out()) == S_OK && reference) {
            reference->get_FactoryCode(&code);
            unit = UnitLabel(reference.Get());
        }
    }
    // With the flag set, a box of x 5 to 15 and y 47 to 55 has the lower corner 47, 5 and the
    // upper corner 55, 15, under the labels "y x".
    const bool swap = XmlUtils::GmlSwapAxis(code);
    // The end tag stands one blank left of the start tag.
    XmlScope boundedBy(xml, gml::kBoundedBy, {}, {.end = -1});
    // The unit stands twice because there is one label for each axis; both axes share the same
    // unit.
    XmlScope box(xml, gml::kEnvelope,
                     {{attribute::kSrsName, EpsgCrsUri(code)},
                      {attribute::kAxisLabels, swap ? "y x" : "x y"},
                      {attribute::kUomLabels, unit + u" " + unit},
                      {attribute::kSrsDimension, "2"}});
    xml.Element(gml::kLowerCorner, swap ? CoordinatePair(ymin, xmin) : CoordinatePair(xmin, ymin));
    xml.Element(gml::kUpperCorner, swap ? CoordinatePair(ymax, xmax) : CoordinatePair(xmax, ymax));
}
