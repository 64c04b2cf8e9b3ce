#pragma once
// Between GDAL data types and the host's pixel-type codes.

#include <gdal.h>

#include "host/com/types.h"

class GDALRasterBand;

// The code of a band's samples (NBITS=1/2/4 and PIXELTYPE=SIGNEDBYTE included), or -1 when
// the type has no code (64-bit integers, complex integers).
LONG PixelTypeOfBand(GDALRasterBand& band);
