/*
 * Works out how many bytes a raw pixel block needs and turns fixed-point elevations into floats
 * inside such a block. Neither function keeps state, and both turn down unusable input through the
 * return value before a pixel is touched.
 */
#include "sources/image_pixel_block.h"

#include <cstring>

#include "host/raster/pixel_types.h"

std::optional<std::uint64_t> PixelBlockBytes(std::int64_t width, std::int64_t height,
                                             std::int64_t bands, std::int32_t pixelType) {
    const std::int32_t bytes = PixelTypeBytes(pixelType);
    if (width < 1 || height < 1 || bands < 1 || bytes < 1) return std::nullopt;
    // Each multiplication is checked, so a huge size gives nothing instead of a small wrapped
    // total. 100 x 50 pixels with 3 bands of 4 bytes give 60000.
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                               &total) ||
        __builtin_mul_overflow(total, static_cast<std::uint64_t>(bands), &total) ||
        __builtin_mul_overflow(total, static_cast<std::uint64_t>(bytes), &total))
        return std::nullopt;
    return total;
}

bool ConvertFixedPointElevation(std::byte* block, std::size_t length, std::uint64_t count) {
    constexpr std::uint64_t kValueBytes = 4;
    // Dividing the length cannot overflow, as multiplying count by four could; a 10-byte block
    // admits at most 2 values.
    if (block == nullptr || count > length / kValueBytes) return false;
    // The stored integer 24576 becomes 1.5.
    constexpr double kFractionScale = 1.0 / 16384.0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::byte* at = block + i * kValueBytes;
        std::int32_t fixed = 0;
        // The block is plain bytes, so memcpy avoids any alignment or aliasing demand; both types
        // take four bytes, so each float fits its integer's slot.
        std::memcpy(&fixed, at, sizeof fixed);
        const float value = static_cast<float>(fixed * kFractionScale);
        std::memcpy(at, &value, sizeof value);
    }
    return true;
}
