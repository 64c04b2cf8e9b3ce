#pragma once
// The image services the request targets ask, built as wcsd builds them: the host's image service
// object over files written at first use, and the extension's own catalog build.

#include "sources/wcs_image_server.h"

namespace wcsfuzz {

// A six-band Byte scene (UTM 25S, 12 x 10) with two processing templates published as coverages,
// two views ("natural", "ndvi") and a daily time extent of February 2000.
WCSImageServer& SceneService();

// The small netCDF cube of the tests (temp and salt over three months, two depths and a 5 x 4
// grid) with its slices as the item catalog.
WCSImageServer& CubeService();

}  // namespace wcsfuzz
