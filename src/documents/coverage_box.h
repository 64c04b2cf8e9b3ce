#pragma once
// The corners of a coverage's extent in another reference system, as the documents write them.

#include "host/com/com.h"

class WCSBaseServer;
class XmlWriter;
struct IEnvelope;
struct ISpatialReference;

struct CoverageBox {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double Width() const { return xmax - xmin; }
    double Height() const { return ymax - ymin; }
};

// The envelope's corners as they stand (all 0 for a null envelope).
CoverageBox CornersOf(IEnvelope* envelope);

// A copy of the extent projected into target (unchanged when the projection fails).
CoverageBox ProjectedBox(IEnvelope* extent, ISpatialReference* target);

// The coverage's extent (GetCoverageExtent) in longitude and latitude (m_wgs84).
CoverageBox LonLatBox(WCSBaseServer& server, LONG coverage);

// "<ows:WGS84BoundingBox>" with the coverage's longitude/latitude corners (the summaries of
// 1.1.x and 2.0.1).
void WriteLonLatBoundingBox(WCSBaseServer& server, LONG coverage, XmlWriter& xml);
void WriteLonLatBoundingBox(const CoverageBox& box, XmlWriter& xml);
