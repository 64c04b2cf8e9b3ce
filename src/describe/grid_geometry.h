#pragma once
// The grid of a 1.0.0 or 1.1.x coverage description: corners, cell steps and the centre of the
// upper-left cell, in the axis order the description uses.

#include "documents/coverage_box.h"

struct GridGeometry {
    // Northing or latitude first (the CRS's EPSG order) instead of easting or longitude first.
    bool swapped = false;
    double lower[2] = {0, 0};
    double upper[2] = {0, 0};
    // First and second offset (the cell step along each axis, rows going south).
    double firstStep = 0, secondStep = 0;
    double origin[2] = {0, 0};
};

// box: the extent in the coverage's own CRS; columns and rows: the grid size.
GridGeometry MakeGridGeometry(const CoverageBox& box, long columns, long rows, bool swapped);
