// Names and value ranges of the platform's pixel-type codes.

#include <array>

#include "server/wcs_base_server.h"

const OLECHAR* WCSBaseServer::PixelTypeName(LONG pixelType) {
    static constexpr std::array<const OLECHAR*, 13> kNames = {
        u"Byte",  u"Byte",  u"Byte",    u"Byte",    u"",        u"UInt16",   u"Int16",
        u"UInt32", u"Int32", u"Float32", u"Float64", u"CFloat32", u"CFloat64"};
    if (pixelType < 0 || pixelType >= static_cast<LONG>(kNames.size())) return u"";
    return kNames[static_cast<std::size_t>(pixelType)];
}

// Minimum and maximum of each type, as written into the band value ranges. The floating-point
// ranges span negative values too: a range starting at the smallest positive value would
// declare every negative cell value invalid.
const OLECHAR* WCSBaseServer::PixelValueRange(LONG pixelType) {
    static constexpr std::array<const OLECHAR*, 15> kRanges = {
        u"0 1",
        u"0 3",
        u"0 15",
        u"0 255",
        u"-128 127",
        u"0 65535",
        u"-32768 32767",
        u"0 4294967295",
        u"-2147483648 2147483647",
        u"-3.4E+38 3.4E+38",
        u"-1.7E+308 1.7E+308",
        u"",
        u"",
        u"",
        u""};
    if (pixelType < 0 || pixelType >= static_cast<LONG>(kRanges.size())) return u"";
    return kRanges[static_cast<std::size_t>(pixelType)];
}
