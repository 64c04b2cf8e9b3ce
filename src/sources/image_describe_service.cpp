// What the descriptions know of the coverage an image service renders itself: its box in
// longitude and latitude and its no-data values; and whether a dataset catalog is
// multidimensional.
#include "describe/coverage_facts.h"
#include "host/geometry/interfaces.h"
#include "host/services/image_interfaces.h"
#include "sources/image_describe.h"
#include "sources/wcs_image_server.h"

bool HoldsMultidimensionalCoverage(const WCSImageServer& server) {
    return server.m_buildMode == ImageBuildMode::Dataset && server.m_mdInfo;
}

CoverageBox ServiceLonLatBox(const WCSImageServer& server) {
    const bool geographic = CoverageCrsCode(server, 1) == 4326;
    return ProjectedBox(server.m_gridExtent.Get(), geographic ? nullptr : server.m_wgs84.Get());
}

zo::Variant ServiceNoData(const WCSImageServer& server) {
    zo::Variant noData;
    ComPtr<IImageServiceInfoSource> source = server.m_imageServer.As<IImageServiceInfoSource>();
    ComPtr<IImageServiceInfo> info;
    if (!source || FAILED(source->GetServiceInfo(info.Out())) || !info) return noData;
    ComPtr<IImageServiceDescription> description = info.As<IImageServiceDescription>();
    if (!description || FAILED(description->get_NoDataValue(noData.Out()))) noData.Clear();
    return noData;
}
