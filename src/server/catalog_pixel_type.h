#pragma once
// The pixel type of one coverage.

#include "host/com/types.h"

class WCSBaseServer;

// m_pixelType holds the type of the coverage added last, so a coverage of a service that leaves
// the band layout to each coverage (m_bandCount 0: map and geodata services) is asked through
// its own raster. A service that fixes the layout for all its coverages (the image service)
// keeps m_pixelType, as does a coverage without a raster.
LONG CoveragePixelType(WCSBaseServer& server, LONG coverage);
