#pragma once
// The gml:boundedBy envelope of the 2.0.1 descriptions, in the axis order of the envelope's
// EPSG reference system.

class XmlWriter;
struct IEnvelope;

void WriteBoundedBy(IEnvelope* envelope, XmlWriter& xml);
