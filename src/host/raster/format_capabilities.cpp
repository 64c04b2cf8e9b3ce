#include "host/raster/format_capabilities.h"

#include <cctype>
#include <string>

#include "host/raster/interfaces.h"

namespace {

bool IsUnsignedByte(LONG type) {
    return type >= PT_U1 && type <= PT_UCHAR;
}

std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

bool FormatStoresLosslessly(std::string_view extension, LONG pixelType, LONG bandCount,
                            bool hasColormap) {
    if (pixelType < PT_U1 || pixelType > PT_DCOMPLEX || bandCount < 1) return false;
    const std::string name = Upper(extension);
    if (name == "TIF" || name == "TIFF") return true;
    if (name == "HDF" || name == "NC")
        return pixelType != PT_COMPLEX && pixelType != PT_DCOMPLEX && !hasColormap;
    if (name == "PNG")
        return (IsUnsignedByte(pixelType) || pixelType == PT_USHORT) && bandCount <= 4;
    if (name == "JPG" || name == "JPEG")
        return IsUnsignedByte(pixelType) && (bandCount == 1 || bandCount == 3) && !hasColormap;
    if (name == "JP2")
        return IsUnsignedByte(pixelType) || pixelType == PT_SHORT || pixelType == PT_USHORT;
    return false;
}
