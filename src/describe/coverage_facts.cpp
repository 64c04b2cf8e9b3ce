/*
 * Collects what a coverage description needs to know about one raster, and looks up the coverage's
 * published EPSG code. Band count and pixel type come from the server first; the raster is asked
 * only when the server has none.
 */
#include "describe/coverage_facts.h"

#include "host/raster/interfaces.h"
#include "server/wcs_base_server.h"
#include "server/catalog_pixel_type.h"

bool ReadCoverageFacts(WCSBaseServer& server, LONG coverage, CoverageFacts& facts) {
    facts.raster = server.GetCoverageSource(coverage);
    ComPtr<IRasterProps> props = ComPtr<IUnknown>(facts.raster).As<IRasterProps>();
    if (!props) return false;
    props->get_Extent(facts.extent.Out());
    props->get_Width(&facts.columns);
    props->get_Height(&facts.rows);
    props->get_NoDataValue(facts.noData.Out());
    facts.pixelType = CoveragePixelType(server, coverage);
    if (facts.pixelType == -1) props->get_PixelType(&facts.pixelType);
    facts.bands = server.m_bandCount;
    // A raster that is no band collection leaves the count at 0.
    if (facts.bands == 0) {
        if (ComPtr<IRasterBandCollection> bands = props.As<IRasterBandCollection>())
            bands->get_Count(&facts.bands);
    }
    return true;
}

LONG CoverageCrsCode(const WCSBaseServer& server, LONG coverage) {
    // Coverage numbers start at 1 and the code list at 0, so coverage 3 reads entry 2.
    if (coverage < 1 || coverage > server.m_coverageCrsCodes.Count()) return 0;
    return server.m_coverageCrsCodes[coverage - 1];
}
