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
