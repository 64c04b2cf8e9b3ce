#pragma once
// The operations the 2.0.1 KVP and XML GetCoverage parsers share: interpolation URIs, scaling,
// CRS URIs and the run from the request texts to the answer.

#include <string>
#include <string_view>

#include "getcoverage/coverage_request.h"
#include "host/com/com.h"
#include "server/problems.h"

struct IEnvelope;
struct ISpatialReference;
class RequestContext;
class TimerSpan;

// The EPSG code of "http://www.opengis.net/def/crs/EPSG/0/<code>"; 0 for any other text (also
// one with more after the code) or a code beyond 32 bits.
LONG ReadEpsgUriCode(std::u16string_view uri);

// The name of the linear unit of a projected CRS or of the angular unit of a geographic one;
// empty otherwise.
std::u16string CrsUnitName(ISpatialReference* reference);

// Interpolation items (a URI, or axis:URI) to a method name: "nearest" without items, else the
// last segment of the last item's URI. An unknown URI appends "InvalidAxisLabel".
void ParseInterpolation201(std::u16string_view interpolation, std::u16string& method,
                           Problems& problems);

struct ScalingTexts201 {
    std::u16string factor;
    std::u16string axes;
    std::u16string size;
    std::u16string extent;
};

// Output size of the coverage, or of the area when one is given, under the one scaling form
// that applies (factor, else size, else extent, else axes).
void ParseScaling201(WCSBaseServer& server, LONG coverageIndex, IEnvelope* area,
                     const ScalingTexts201& scaling, Problems& problems, LONG* height, LONG* width);

// The texts of one request, as the KVP parameters give them or the XML form builds them.
struct Request201 {
    LONG coverageIndex = 0;
    std::u16string images;
    std::u16string format;        // as given; empty for the default
    std::u16string exportFormat;
    std::u16string rangeSubset;
    std::u16string subsets;
    std::u16string interpolation;
    ScalingTexts201 scaling;
    ComPtr<ISpatialReference> subsettingCrs;
    ComPtr<ISpatialReference> outputCrs;
};

// The coverage, media type and format checks, reported at once; the export format is kept in
// the context. False after a report.
bool ResolveCoverage201(RequestContext& context, std::u16string_view coverageId,
                        std::u16string_view mediaType, bool allowBip, Request201& request);

// Scaling, subsets, interpolation and the export. The KVP form reports an unknown interpolation
// after the scaling and names a failed export "Failed to get coverage data"; the XML form
// reports it at once and names the failure "UnSupportedCombination".
HRESULT RunGetCoverage201(WCSBaseServer& server, Request201& request, bool xmlForm,
                          const TimerSpan& parsing, Problems& problems, ResponseWriter& output,
                          std::string& contentType);

// Writes the OWS 2.0 exception report when the lists hold problems; true when it did.
bool Report201(const Problems& problems, ResponseWriter& output);
