#include "host/raster/pixel_types.h"

#include <gdal_priv.h>

#include <cstdlib>
#include <cstring>

#include "host/raster/interfaces.h"

LONG PixelTypeOfBand(GDALRasterBand& band) {
    switch (band.GetRasterDataType()) {
        case GDT_Byte: {
            const char* pixelType = band.GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
            if (pixelType != nullptr && EQUAL(pixelType, "SIGNEDBYTE")) return PT_CHAR;
            const char* nbits = band.GetMetadataItem("NBITS", "IMAGE_STRUCTURE");
            const int bits = nbits ? std::atoi(nbits) : 8;
            if (bits == 1) return PT_U1;
            if (bits == 2) return PT_U2;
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

GDALDataType GdalTypeOfPixelType(LONG pixelType) {
    switch (pixelType) {
        case PT_U1:
        case PT_U2:
        case PT_U4:
        case PT_UCHAR:
            return GDT_Byte;
        case PT_USHORT:
            return GDT_UInt16;
        case PT_SHORT:
            return GDT_Int16;
        case PT_ULONG:
            return GDT_UInt32;
        case PT_LONG:
            return GDT_Int32;
        case PT_FLOAT:
            return GDT_Float32;
        case PT_DOUBLE:
            return GDT_Float64;
        case PT_COMPLEX:
            return GDT_CFloat32;
        case PT_DCOMPLEX:
            return GDT_CFloat64;
        default:
            return GDT_Unknown;
    }
}
