/*
 * Answers from the service-wide type where the band layout is fixed and from the coverage's own
 * raster otherwise.
 */
#include "server/catalog_pixel_type.h"

#include "host/raster/interfaces.h"
#include "server/wcs_base_server.h"

LONG CoveragePixelType(WCSBaseServer& server, LONG coverage) {
    LONG pixelType = server.m_pixelType;
    if (server.m_bandCount != 0) return pixelType;
    ComPtr<IRasterProps> props;
    IUnknown* source = server.GetCoverageSource(coverage);
    // pixelType already holds m_pixelType, which stays the answer when there is no source or it
    // lacks IRasterProps.
    if (source != nullptr && SUCCEEDED(QueryInterfaceAs(source, props.Out())) && props) props->get_PixelType(&pixelType);
    return pixelType;
}
