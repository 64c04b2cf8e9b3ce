#include "describe/bounded_by201.h"

#include <string>

#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "util/xml_numbers.h"
#include "util/xml_writer.h"

namespace {

// The name of the linear unit of a projected system or of the angular unit of a geographic
// one; "unknown" for anything else.
std::u16string UnitLabel(ISpatialReference* reference) {
    zo::BString name;
    if (auto projected = ComPtr<ISpatialReference>(reference).As<IProjectedCoordinateSystem>()) {
        projected->get_LinearUnitName(name.Out());
    } else if (auto geographic =
                   ComPtr<ISpatialReference>(reference).As<IGeographicCoordinateSystem>()) {
        geographic->get_AngularUnitName(name.Out());
    }
    if (name.IsEmpty()) return u"unknown";
    return std::u16string(name.View());
}

std::string Pair(double first, double second) {
    return FormatG18(first) + " " + FormatG18(second);
}

}  // namespace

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
    const bool swap = XmlUtils::GmlSwapAxis(code);
    xml.StartTag("gml:boundedBy", 4);
    {
        XmlScope box(xml, "gml:Envelope", 6,
                     {{"srsName", "http://www.opengis.net/def/crs/EPSG/0/" + std::to_string(code)},
                      {"axisLabels", swap ? "y x" : "x y"},
                      {"uomLabels", unit + u" " + unit},
                      {"srsDimension", "2"}});
        xml.Element("gml:lowerCorner", swap ? Pair(ymin, xmin) : Pair(xmin, ymin), 8);
        xml.Element("gml:upperCorner", swap ? Pair(ymax, xmax) : Pair(xmax, ymax), 8);
    }
    xml.EndTag("gml:boundedBy", 3);
}
