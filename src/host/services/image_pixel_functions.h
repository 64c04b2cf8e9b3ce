#pragma once
// The pixel functions of processing templates: C++ functions registered with GDAL's virtual
// raster driver, the only code a template's derived bands run (Python functions stay off).

#include <string>
#include <string_view>

// Registers the functions once per process and turns Python pixel functions off.
void EnsureImagePixelFunctions();

// The name a template's derived band gives GDAL for a configured function name
// ("normalized_difference", "band_ratio"); empty for any other name.
std::string GdalPixelFunctionName(std::string_view function);

// How many source bands the function takes (0 for an unknown name).
int PixelFunctionSourceCount(std::string_view function);
