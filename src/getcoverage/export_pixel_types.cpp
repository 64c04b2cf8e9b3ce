#include "getcoverage/export_pixel_types.h"

#include <array>

namespace {

constexpr std::array<const char*, 13> kGdalNames = {
    "Byte",  "Byte",    "Byte",    "Byte",     "",        "UInt16", "Int16",
    "UInt32", "Int32",  "Float32", "Float64",  "CFloat32", "CFloat64"};

constexpr std::array<std::int32_t, 23> kBytesPerPixel = {1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8,
                                                         16, 4, 8, 8, 10, 12, 16, 20, 24, 32, 36};

}  // namespace

std::string PixelTypeGdalName(std::int32_t pixelType) {
    if (pixelType < 0 || pixelType >= static_cast<std::int32_t>(kGdalNames.size())) return {};
    return kGdalNames[static_cast<std::size_t>(pixelType)];
}

std::int32_t PixelTypeBytes(std::int32_t pixelType) {
    if (pixelType < 0 || pixelType >= static_cast<std::int32_t>(kBytesPerPixel.size())) return 0;
    return kBytesPerPixel[static_cast<std::size_t>(pixelType)];
}
