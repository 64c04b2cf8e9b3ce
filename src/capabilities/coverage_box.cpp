#include "capabilities/coverage_box.h"

#include "host/geometry/interfaces.h"
#include "server/wcs_base_server.h"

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
    ComPtr<IEnvelope> extent;
    if (FAILED(server.GetCoverageExtent(coverage, extent.Out()))) return {};
    return ProjectedBox(extent.Get(), server.m_wgs84.Get());
}
