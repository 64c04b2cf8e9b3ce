#pragma once
// A small netCDF cube for the multidimensional tests: three monthly time steps (January to March
// 2000, CF bounds over each month), two depth layers (bounds 0-10 m and 10-20 m), a grid of 5 x 4
// one-degree cells from 5E 49N to 10E 45N (with latitude bounds), and two variables, "temp" and "salt", over all four
// dimensions. One cell of temp holds the fill value.

#include <filesystem>
#include <string>
#include <utility>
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

// [start, end) of each step of a dated cube, in days since 2000-01-01.
using StepBounds = std::vector<std::pair<double, double>>;
// The months of 2000.
StepBounds MonthsOf2000();

// A cube of dated steps over one-degree cells from 0E 44N to 6E 40N: CF time "days since
// 2000-01-01 00:00:00" (standard calendar; each step's value its middle, time_bnds its bounds) and
// the variables "sst" (degC, 10 + step + row + column / 10) and "chl" (mg m-3) over time, lat and
// lon.
void MakeSeriesCube(const std::filesystem::path& file, const StepBounds& steps = MonthsOf2000());

}  // namespace wcstest
