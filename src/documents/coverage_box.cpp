#include "documents/coverage_box.h"

#include "host/geometry/interfaces.h"
#include "server/shared_catalog.h"
#include "server/wcs_base_server.h"
#include "util/coordinate_pair.h"
#include "util/document_names.h"
#include "util/xml_writer.h"

namespace ows = document_names::ows;

CoverageBox CornersOf(IEnvelope* envelope) {
    CoverageBox box;
    if (envelope != nullptr) envelope->QueryCoords(&box.xmin, &box.ymin, &box.xmax, &box.ymax);
    return box;
}

CoverageBox ProjectedBox(IEnvelope* extent, ISpatialReference* target) {
    CoverageBox box;
    if (extent == nullptr) return box;
    ComPtr<IEnvelope> copy;
    if (FAILED(extent->Clone(copy.Out())) || !copy) return box;
    if (target != nullptr) copy->Project(target);
    copy->QueryCoords(&box.xmin, &box.ymin, &box.xmax, &box.ymax);
    return box;
}

CoverageBox LonLatBox(WCSBaseServer& server, LONG coverage) {
    // The capabilities list every coverage's box at every request: each is projected once, the
    // boxes of a shared catalog before it was published.
    if (const SharedCatalog* shared = server.m_sharedCatalog.get()) {
        if (coverage >= 1 && static_cast<size_t>(coverage) <= shared->lonLatBoxes.size() &&
            shared->lonLatBoxes[coverage - 1])
            return *shared->lonLatBoxes[coverage - 1];
        ComPtr<IEnvelope> extent;
        if (FAILED(server.GetCoverageExtent(coverage, extent.Out()))) return {};
        return ProjectedBox(extent.Get(), server.m_wgs84.Get());
    }
    auto& boxes = server.m_lonLatBoxes;
    const bool cached = coverage >= 1 && coverage <= server.m_coverageCount;
    if (cached && boxes.size() != static_cast<size_t>(server.m_coverageCount))
        boxes.assign(static_cast<size_t>(server.m_coverageCount), std::nullopt);
    if (cached && boxes[coverage - 1]) return *boxes[coverage - 1];
    ComPtr<IEnvelope> extent;
    if (FAILED(server.GetCoverageExtent(coverage, extent.Out()))) return {};
    const CoverageBox box = ProjectedBox(extent.Get(), server.m_wgs84.Get());
    if (cached) boxes[coverage - 1] = box;
    return box;
}

void WriteLonLatBoundingBox(WCSBaseServer& server, LONG coverage, XmlWriter& xml) {
    WriteLonLatBoundingBox(LonLatBox(server, coverage), xml);
}

void WriteLonLatBoundingBox(const CoverageBox& box, XmlWriter& xml) {
    XmlScope boundingBox(xml, ows::kWgs84BoundingBox);
    xml.Element(ows::kLowerCorner, CoordinatePair(box.xmin, box.ymin));
    xml.Element(ows::kUpperCorner, CoordinatePair(box.xmax, box.ymax));
}
