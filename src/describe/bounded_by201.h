#pragma once
// The gml:boundedBy envelope of the 2.0.1 descriptions, in the axis order of the envelope's
// EPSG reference system.

#include <string>

class XmlWriter;
struct IEnvelope;
struct ISpatialReference;

// The name of the linear unit of a projected system or of the angular unit of a geographic
// one; "unknown" for anything else.
std::u16string UnitLabel(ISpatialReference* reference);

void WriteBoundedBy(IEnvelope* envelope, XmlWriter& xml);
