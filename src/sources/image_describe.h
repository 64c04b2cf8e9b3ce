#pragma once
// What the image service's description writers share: whether the catalog describes variables
// and dimensions, the service grid's longitude/latitude box and the service's no-data values.
// Which kind of coverage a number names follows the catalog's recorded build mode (a catalog is
// kept for later requests of either kind, so the viewID of the request being answered does not
// decide) and, for template coverages, the template the catalog recorded for it.

#include "documents/coverage_box.h"
#include "host/com/com.h"
#include "host/core/zo_string.h"

class WCSImageServer;

// A catalog of the service's raster dataset whose service describes variables and dimensions.
bool HoldsMultidimensionalCoverage(const WCSImageServer& server);

// The service grid in longitude and latitude: unprojected when the coverage is published in
// EPSG:4326.
CoverageBox ServiceLonLatBox(const WCSImageServer& server);

// The no-data values of the service (of its selected view); VT_EMPTY when it has none. The
// images the service renders carry them.
zo::Variant ServiceNoData(const WCSImageServer& server);
