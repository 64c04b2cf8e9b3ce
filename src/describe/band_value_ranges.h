#pragma once
// The value ranges of a coverage's bands, from each band's stored statistics or else from the
// range of its pixel type.

#include <optional>
#include <string>

#include "host/com/com.h"

class WCSBaseServer;

enum class BandRangesLayout {
    // 1.1.x: all minimums, each followed by a blank, then ";", then all maximums likewise.
    MinimumsThenMaximums,
    // 2.0.1: "minimum maximum;" per band.
    PerBand,
};

// Nothing when the service publishes RGB imagery or the raster has no dataset.
std::optional<std::u16string> BuildBandValueRanges(const WCSBaseServer& server, IUnknown* raster,
                                                   BandRangesLayout layout);
