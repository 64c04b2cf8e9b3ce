/*
 * Translates between pixel-type codes and GDAL bands. A code is the index of its row in a constant
 * table, so PixelTypeOf needs only a bounds check and a lookup. PixelTypeOfBand goes the other
 * way: it switches on the band's GDAL type and, for byte bands, also reads the metadata that marks
 * signed or narrower samples.
 */
#include "host/raster/pixel_types.h"

#include <gdal_priv.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "host/raster/interfaces.h"

namespace {

// The floating-point ranges span negative values too: a range starting at the smallest
// positive value would declare every negative cell value invalid.
constexpr std::array<PixelTypeInfo, 23> kPixelTypes = {{
    {"Byte", GDT_Byte, 1, "0 1"},
    {"Byte", GDT_Byte, 1, "0 3"},
    {"Byte", GDT_Byte, 1, "0 15"},
    {"Byte", GDT_Byte, 1, "0 255"},
    {"", GDT_Unknown, 1, "-128 127"},
    {"UInt16", GDT_UInt16, 2, "0 65535"},
    {"Int16", GDT_Int16, 2, "-32768 32767"},
    {"UInt32", GDT_UInt32, 4, "0 4294967295"},
    {"Int32", GDT_Int32, 4, "-2147483648 2147483647"},
    {"Float32", GDT_Float32, 4, "-3.4E+38 3.4E+38"},
    {"Float64", GDT_Float64, 8, "-1.7E+308 1.7E+308"},
    {"CFloat32", GDT_CFloat32, 8, ""},
    {"CFloat64", GDT_CFloat64, 16, ""},
    {"", GDT_Unknown, 4, ""},
    {"", GDT_Unknown, 8, ""},
    {"", GDT_Unknown, 8, ""},
    {"", GDT_Unknown, 10, ""},
    {"", GDT_Unknown, 12, ""},
    {"", GDT_Unknown, 16, ""},
    {"", GDT_Unknown, 20, ""},
    {"", GDT_Unknown, 24, ""},
    {"", GDT_Unknown, 32, ""},
    {"", GDT_Unknown, 36, ""},
}};

// Handed out for codes outside the table, so PixelTypeOf can return a lasting reference in every
// case.
constexpr PixelTypeInfo kNoPixelType{};

}  // namespace

const PixelTypeInfo& PixelTypeOf(LONG pixelType) {
    if (pixelType < 0 || pixelType >= static_cast<LONG>(kPixelTypes.size())) return kNoPixelType;
    return kPixelTypes[static_cast<std::size_t>(pixelType)];
}

LONG PixelTypeOfBand(GDALRasterBand& band) {
    switch (band.GetRasterDataType()) {
        case GDT_Byte: {
            const char* pixelType = band.GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
            // Tested before NBITS, so a signed band is PT_CHAR whatever bit count it states.
            if (pixelType != nullptr && EQUAL(pixelType, "SIGNEDBYTE")) return PT_CHAR;
            const char* nbits = band.GetMetadataItem("NBITS", "IMAGE_STRUCTURE");
            const int bits = nbits ? std::atoi(nbits) : 8;
            if (bits == 1) return PT_U1;
            if (bits == 2) return PT_U2;
            // A 3-bit band gets PT_U4, the narrowest code that holds its values. Counts from 5 up
            // fall through to PT_UCHAR, as does text that atoi reads as 0.
            if (bits > 2 && bits <= 4) return PT_U4;
            return PT_UCHAR;
        }
        case GDT_UInt16:
            return PT_USHORT;
        case GDT_Int16:
            return PT_SHORT;
        case GDT_UInt32:
            return PT_ULONG;
        case GDT_Int32:
            return PT_LONG;
        case GDT_Float32:
            return PT_FLOAT;
        case GDT_Float64:
            return PT_DOUBLE;
        case GDT_CFloat32:
            return PT_COMPLEX;
        case GDT_CFloat64:
            return PT_DCOMPLEX;
        default:
            return PT_UNKNOWN;
    }
}
