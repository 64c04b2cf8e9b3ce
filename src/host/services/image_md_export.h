#pragma once
// The NetCDF answer of a multidimensional image service: what a selection takes of the cube (its
// variables, the values of its dimensions and the x/y window) written by GDAL's
// multidimensional translation, so that the answer is itself a cube.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/raster/gdal_raster.h"
#include "host/services/image_md_cube.h"

// What a selection takes of a cube: the variables (the cube's names, in the cube's order) and,
// for each dimension it narrows, the first and last index of the values it selects.
struct CubeSelection {
    struct Run {
        std::string sourceName;  // the dimension's name in the cube
        std::size_t first = 0, last = 0;
    };
    std::vector<std::string> variables;
    std::vector<Run> runs;
};

// A null selection takes every variable whole. A dimension value v (with the range [v, e) it
// opens, e = v without ranges) is selected by a pair (lo, hi) when v <= hi and (e > lo or
// v >= lo), as the item catalog's clauses select items. E_INVALIDARG (logged) for a selection
// that names a variable or dimension the cube lacks, holds a bound that is not finite, selects no
// value of a dimension, or values that are not one run.
HRESULT SelectFromCube(const MdCube& cube, IUnknown* selection, CubeSelection& taken);

// The writer the service's dataset carries.
ComPtr<ICubeWriter> MakeCubeWriter(std::shared_ptr<const MdCube> cube);
