#pragma once
// The grid of a coverage the image service renders itself: the service extent snapped to whole
// cells, anchored at its upper-left corner.

#include <optional>

#include "host/com/types.h"

struct ServiceGrid {
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
    LONG columns = 0;
    LONG rows = 0;
};

// Columns and rows count a cell only for a remainder above 0.01 of it; xmax and ymin then move
// out to whole cells while xmin and ymax stay. Nothing for a cell that is not a finite positive
// size, an extent that is not finite, or counts outside 1 .. 2^31 - 1.
std::optional<ServiceGrid> SnapServiceGrid(double xmin, double ymin, double xmax, double ymax,
                                           double cellX, double cellY);
