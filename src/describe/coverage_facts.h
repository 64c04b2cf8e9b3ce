#pragma once
// What the 1.0.0 and 1.1.x descriptions read from a coverage's raster.

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"

class WCSBaseServer;

struct CoverageFacts {
    IUnknown* raster = nullptr;  // no reference held: the catalog keeps it
    ComPtr<IEnvelope> extent;
    LONG columns = 0;
    LONG rows = 0;
    LONG bands = 0;
    LONG pixelType = -1;
    zo::Variant noData;
};

// The raster's extent, size, no-data value, band count (m_bandCount when set) and pixel type
// (the coverage's own, as the catalog answers it); false when the coverage has no raster
// properties.
bool ReadCoverageFacts(WCSBaseServer& server, LONG coverage, CoverageFacts& facts);

// The coverage's published EPSG code (0 outside the catalog).
LONG CoverageCrsCode(const WCSBaseServer& server, LONG coverage);
