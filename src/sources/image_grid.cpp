/*
 * Turns an extent and a cell size into whole column and row counts, then derives the right and
 * bottom edges from those counts, so that the edges and the counts agree.
 */
#include "sources/image_grid.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

std::optional<LONG> CellCount(double length, double cell) {
    if (!std::isfinite(cell) || !(cell > 0.0) || !std::isfinite(length)) return std::nullopt;
    // With cell 10, length 100.05 gives trunc(10.995) = 10, and 100.2 gives trunc(11.01) = 11.
    const double count = std::trunc(length / cell + 0.99);
    // A tiny cell can make the quotient infinite; this refuses it before the cast.
    if (!(count >= 1.0) || count > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<LONG>(count);
}

}  // namespace

std::optional<ServiceGrid> SnapServiceGrid(double xmin, double ymin, double xmax, double ymax,
                                           double cellX, double cellY) {
    const std::optional<LONG> columns = CellCount(xmax - xmin, cellX);
    const std::optional<LONG> rows = CellCount(ymax - ymin, cellY);
    if (!columns || !rows) return std::nullopt;
    ServiceGrid grid;
    grid.xmin = xmin;
    grid.ymax = ymax;
    grid.xmax = xmin + *columns * cellX;
    grid.ymin = ymax - *rows * cellY;
    grid.columns = *columns;
    grid.rows = *rows;
    return grid;
}
