#include "describe/grid_geometry.h"

GridGeometry MakeGridGeometry(const CoverageBox& box, long columns, long rows, bool swapped) {
    const double cx = columns > 0 ? box.Width() / static_cast<double>(columns) : 0;
    const double cy = rows > 0 ? box.Height() / static_cast<double>(rows) : 0;
    GridGeometry grid;
    grid.swapped = swapped;
    if (!swapped) {
        grid.lower[0] = box.xmin, grid.lower[1] = box.ymin;
        grid.upper[0] = box.xmax, grid.upper[1] = box.ymax;
        grid.firstStep = cx, grid.secondStep = -cy;
        grid.origin[0] = box.xmin + cx / 2, grid.origin[1] = box.ymax - cy / 2;
    } else {
        grid.lower[0] = box.ymin, grid.lower[1] = box.xmin;
        grid.upper[0] = box.ymax, grid.upper[1] = box.xmax;
        grid.firstStep = -cy, grid.secondStep = cx;
        grid.origin[0] = box.ymax - cy / 2, grid.origin[1] = box.xmin + cx / 2;
    }
    return grid;
}
