#pragma once
// What each writer stores without loss, by file extension ("TIF", "HDF", "NC", "PNG", "JPG",
// "JP2", compared without case): pixel type code, band count and colormap.

#include <string_view>

#include "host/com/types.h"

bool FormatStoresLosslessly(std::string_view extension, LONG pixelType, LONG bandCount,
                            bool hasColormap);
