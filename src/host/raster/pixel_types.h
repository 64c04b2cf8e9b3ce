#pragma once
// The host's pixel-type codes: one table of their names, GDAL data types, sizes and value
// ranges, and the code of a GDAL band.

#include <gdal.h>

#include <cstdint>
#include <string_view>

#include "host/com/types.h"

class GDALRasterBand;

// One code's row. Codes 0..12 are the RasterPixelType codes; 13..22 only have a size.
struct PixelTypeInfo {
    // "Byte", "UInt16", ...: the GDAL type name, also the name the descriptions give; empty
    // where GDAL has no type for the code (4, signed 8-bit, and 13..22).
    std::string_view name;
    GDALDataType gdalType = GDT_Unknown;
    std::int32_t bytes = 0;
    // Minimum and maximum as written into the band value ranges; empty for the complex types
    // and the codes without a name.
    std::string_view valueRange;
};

// The row of a code; an empty row (no name, 0 bytes, no range) outside 0..22.
const PixelTypeInfo& PixelTypeOf(LONG pixelType);

inline std::string_view PixelTypeName(LONG pixelType) { return PixelTypeOf(pixelType).name; }
inline std::int32_t PixelTypeBytes(LONG pixelType) { return PixelTypeOf(pixelType).bytes; }
inline std::string_view PixelValueRange(LONG pixelType) { return PixelTypeOf(pixelType).valueRange; }

// The code of a band's samples (NBITS=1/2/4 and PIXELTYPE=SIGNEDBYTE included), or -1 when
// the type has no code (64-bit integers, complex integers).
LONG PixelTypeOfBand(GDALRasterBand& band);
