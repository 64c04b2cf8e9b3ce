#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <map>
#include <mutex>

#include "host/geometry/interfaces.h"
#include "host/raster/gdal_support.h"

namespace {

bool EpsgPutsNorthingFirst(LONG code) {
    GdalErrorCapture capture;
    OGRSpatialReference definition;
    // The EPSG definition with its own axis order (importFromEPSG keeps it).
    if (definition.importFromEPSG(code) != OGRERR_NONE) return false;
    return definition.EPSGTreatsAsLatLong() || definition.EPSGTreatsAsNorthingEasting();
}

}  // namespace

namespace XmlUtils {

bool GmlSwapAxis(LONG code) {
    if (code < 1) return false;
    // Every document asks once per coverage; the EPSG database answers once per code.
    static std::mutex lock;
    static std::map<LONG, bool> answers;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = answers.find(code);
        if (found != answers.end()) return found->second;
    }
    const bool swap = EpsgPutsNorthingFirst(code);
    std::lock_guard<std::mutex> guard(lock);
    answers.emplace(code, swap);
    return swap;
}

}  // namespace XmlUtils
