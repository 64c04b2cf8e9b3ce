#pragma once
// The output formats a coverage can be delivered in.

#include <string>

struct IUnknown;

// The display names of the formats whose writers store the raster's pixel type, band count and
// colormap, separated by ";", in the order GeoTIFF, HDF, JPEG, JPEG2000, PNG (JPEG2000 never
// for floating-point pixels), followed by NetCDF for a multidimensional raster when any of the
// others is supported. Empty when none is.
std::u16string SupportedFormats(IUnknown* raster);
