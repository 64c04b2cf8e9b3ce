#include <ogr_srs_api.h>
#include <ogr_spatialref.h>

#include "host/geometry/interfaces.h"
#include "host/raster/gdal_support.h"

namespace XmlUtils {

bool GmlSwapAxis(LONG code) {
    if (code < 1) return false;
    GdalErrorCapture capture;
    OGRSpatialReference definition;
    // The EPSG definition with its own axis order (importFromEPSG keeps it).
    if (definition.importFromEPSG(code) != OGRERR_NONE) return false;
    return definition.EPSGTreatsAsLatLong() || definition.EPSGTreatsAsNorthingEasting();
}

}  // namespace XmlUtils
