#pragma once
// The raw pixel block an image service returns: band-interleaved by pixel, rows from the top,
// each value in the byte size of the block's pixel type.

#include <cstddef>
#include <cstdint>
#include <optional>

// Bytes a width x height block of bands values of the pixel type holds; nothing for a size or
// type without a byte size, or a product beyond 64 bits.
std::optional<std::uint64_t> PixelBlockBytes(std::int64_t width, std::int64_t height,
                                             std::int64_t bands, std::int32_t pixelType);

// The first count values of the block, 32-bit signed integers in fixed point with 14 fractional
// bits, become 32-bit floats in place. False, with nothing changed, when the block is shorter
// than count values.
bool ConvertFixedPointElevation(std::byte* block, std::size_t length, std::uint64_t count);
