#pragma once
// The multidimensional information of an image service over a netCDF cube.

#include <memory>

#include "host/services/image_interfaces.h"
#include "host/services/image_md_cube.h"

HRESULT CreateMultidimensionalInfo(std::shared_ptr<const MdCube> cube, IMultidimensionalInfo** info);

// Property name beside the RasterDB ones: the cube's own name of a dimension ("TIME" for the
// dimension published as "StdTime").
inline constexpr const OLECHAR* kMdInfoDimensionSourceName = u"SourceName";
