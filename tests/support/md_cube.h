#pragma once
// A small netCDF cube for the multidimensional tests: three monthly time steps (January to March
// 2000, CF bounds over each month), two depth layers (bounds 0-10 m and 10-20 m), a grid of 5 x 4
// one-degree cells from 5E 49N to 10E 45N (with latitude bounds), and two variables, "temp" and "salt", over all four
// dimensions. One cell of temp holds the fill value.

#include <filesystem>
#include <string>
#include <vector>

namespace wcstest {

inline constexpr int kCubeTimes = 3, kCubeDepths = 2, kCubeRows = 4, kCubeColumns = 5;
inline constexpr double kCubeFill = -999;

// temp at (time, depth, row, column); salt is 30 + temp / 100. Row 0 is the north.
double CubeTemp(int time, int depth, int row, int column);

// times: the first 1 to 3 of the monthly steps.
void MakeMdCube(const std::filesystem::path& file, int times = kCubeTimes);

// The values of one variable at one time and depth index, as GDAL's multidimensional API reads
// them (rows north first).
std::vector<double> ReadCubeSlice(const std::filesystem::path& file, const std::string& variable, int time, int depth);

}  // namespace wcstest
