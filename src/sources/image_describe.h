#pragma once
// What the image service's description writers share: which kind of coverage a number names,
// and the service grid's longitude/latitude box.

#include <optional>

#include "documents/coverage_box.h"
#include "host/com/com.h"
#include "host/core/zo_string.h"

class WCSImageServer;

// The coverage catalog holds the one coverage the service renders itself (built with a viewID or
// over a remote source). That coverage has no raster of its own: it is described from the
// service grid. The catalog decides, not the viewID of the request being answered, since a
// catalog is kept for later requests of either kind.
bool HoldsServiceCoverage(const WCSImageServer& server);

// A catalog of the service's raster dataset whose service describes variables and dimensions.
bool HoldsMultidimensionalCoverage(const WCSImageServer& server);

// The service grid in longitude and latitude: unprojected when the coverage is published in
// EPSG:4326.
CoverageBox ServiceLonLatBox(const WCSImageServer& server);

// The no-data values of the service (of its selected view); VT_EMPTY when it has none. The
// images the service renders carry them.
zo::Variant ServiceNoData(const WCSImageServer& server);

// What a processing template puts out.
struct TemplateOutput {
    LONG bandCount = 0;
    LONG pixelType = -1;
    zo::Variant noData;  // VT_EMPTY when the output has none
};

// The output of the processing template behind a template coverage (coverage 2 and above of a
// service that publishes its templates); nothing for the other coverages or when the service
// gives no result information for the template.
std::optional<TemplateOutput> TemplateOutputOf(WCSImageServer& server, LONG coverage);
