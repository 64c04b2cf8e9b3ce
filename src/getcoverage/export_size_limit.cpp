#include "getcoverage/export_size_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/core/host_settings.h"
#include "host/raster/pixel_types.h"

bool FitsExportSizeLimit(double width, double height, LONG bands, LONG pixelType) {
    constexpr double kMaxSide = std::numeric_limits<LONG>::max();
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide)
        return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(PixelTypeBytes(pixelType), 1));
    const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t limit = GetExportSizeLimit();
    const std::uint64_t perCell = static_cast<std::uint64_t>(std::max<LONG>(bands, 1)) * bytes;
    return cells <= limit / perCell;
}
