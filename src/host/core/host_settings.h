#pragma once
// Process-wide settings of the host that wcsd configures and host components read.

#include <cstdint>

inline constexpr std::uint64_t kDefaultExportSizeLimit = std::uint64_t{1} << 30;    // 1 GiB
inline constexpr std::uint64_t kMaxExportSizeLimit = (std::uint64_t{4} << 30) - 1;  // 4 GiB - 1

// Largest number of bytes a raster export may produce.
std::uint64_t GetExportSizeLimit();
// False (and the limit unchanged) when bytes exceeds kMaxExportSizeLimit.
bool SetExportSizeLimit(std::uint64_t bytes);
