#pragma once
// The steps the 1.0.0 KVP and XML GetCoverage parsers share.

#include <string>
#include <string_view>

#include "getcoverage/coverage_request.h"
#include "host/com/com.h"
#include "server/problems.h"

struct ISpatialReference;

// The request's CRS ("EPSG:<code>" or the bare code): null with "MissingParameterValue"/"CRS"
// when empty, "InvalidParameterValue"/"CRS" when no reference results.
ComPtr<ISpatialReference> ResolveRequestCrs10(WCSBaseServer& server, std::u16string_view crs,
                                              Problems& problems);

// The export format name of the request's format text (empty with a problem when missing or
// unknown).
std::u16string ResolveFormat10(WCSBaseServer& server, LONG coverageIndex,
                               std::u16string_view format, Problems& problems);

// Projects the area into the response CRS when one is given that differs from the request CRS.
void ApplyResponseCrs10(WCSBaseServer& server, std::u16string_view responseCrs,
                        std::u16string_view crs, IEnvelope* area, Problems& problems);

// The time check of a 1.0.0 request and, on an image service with multidimensional
// information, its StdTime range subset. False when a problem was found.
bool ParseTime10(WCSBaseServer& server, LONG coverageIndex, std::u16string_view timeText,
                 Problems& problems, ComPtr<IUnknown>* timeSelection, std::u16string* rangeText,
                 ComPtr<IUnknown>* dimensionSelection);

// Writes the 1.0.0 exception report when the lists hold problems; true when it did.
bool Report10(const Problems& problems, ResponseWriter& output);

// Reads the source value, runs ExecuteGetCoverage10 and gives the content type. On failure the
// response is cut back to what it held before the export, and the report names the format.
HRESULT RunGetCoverage10(WCSBaseServer& server, CoverageRequest& request, Problems& problems,
                         std::string& contentType);
