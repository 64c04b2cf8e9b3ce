#pragma once
// The checks of the three mandatory request parameters and of a GetCoverage format name. Each
// appends at most one exception code and locator to the error lists.

#include <string>
#include <string_view>

#include "host/core/interfaces.h"
#include "server/problems.h"

// SERVICE must be "WCS".
void CheckService(std::u16string_view service, Problems& problems);
// REQUEST must name one of the four operations.
void CheckRequest(std::u16string_view request, Problems& problems);
// VERSION must be one of the five served versions.
void CheckVersion(std::u16string_view version, Problems& problems);
// The three checks above, in that order.
void CheckMandatoryParameters(std::u16string_view service, std::u16string_view request,
                              std::u16string_view version, Problems& problems);

// Maps a GetCoverage format name to the export's format name: "GeoTIFF" -> "TIFF", "HDF" ->
// "HDF4", "JPEG2000" -> "JP2KAK" (with "InvalidParameterValue"/"FORMAT" for the floating-point
// pixel types 9 and 10), and the export's own names as given. An unknown name adds
// "InvalidParameterValue"/"FORMAT" and leaves exportFormat empty. pixelType is the type of the
// coverage the request reads.
void ValidateFormat(std::u16string_view format, LONG pixelType, Problems& problems,
                    std::u16string& exportFormat);
