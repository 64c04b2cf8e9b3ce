#pragma once
// The steps the 1.1.x KVP and XML GetCoverage parsers share: the output grid from the bounding
// box and the grid CRS, the problem reports and the execution with its answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "getcoverage/coverage_request.h"
#include "getcoverage/request_numbers.h"
#include "host/com/com.h"
#include "server/problems.h"

struct IEnvelope;
class TimerSpan;

// What both forms of a 1.1.x request give.
struct Request11 {
    LONG coverageIndex = 0;
    std::u16string images;
    NumberTuple box;                // minx, miny, maxx, maxy as written
    std::u16string boxCrs;
    std::u16string gridBaseCrs;
    std::u16string gridType;
    NumberTuple offsets;            // GridOffsets as read
    std::u16string format;          // the request's MIME type
    std::u16string exportFormat;    // the export's name for it
    std::u16string store;
    std::u16string interpolationName = u"nearest";
    InterpolationCode interpolation = kInterpolationNearest;
    ComPtr<ILongList> bands;
    std::u16string rangeText;
    ComPtr<IUnknown> timeSelection;
    ComPtr<IUnknown> dimensionSelection;
};

// The cell size GridOffsets give: two values (the column and the row step, in the grid CRS's
// axis order) or four (the lengths of the two offset vectors, as a GridType naming a ":2dGrid"
// has them). 0 where no size results.
struct CellSize11 {
    double x = 0.0;
    double y = 0.0;
    bool sound = true;  // false for offsets that are not finite
};
CellSize11 CellSizeFromOffsets(std::u16string_view gridType, const NumberTuple& offsets, bool latitudeFirst);

// GridOffsets: two or four numbers separated by commas or by blanks (the OWS lists of the XML
// form); NaN in every value for any other text.
NumberTuple ReadGridOffsets(std::u16string_view text);

// Whether two offsets come latitude (northing) first.
bool GridOffsetsLatitudeFirst(const Request11& request, LONG gridBaseCode, bool boxSwapped);

// With a grid CRS, offsets that give no cell size or an unsound one are refused.
void CheckGridOffsets11(const Request11& request, Problems& problems);

// The output grid's EPSG code: the coverage's own without a GridBaseCRS.
LONG GridBaseCode11(WCSBaseServer& server, const Request11& request, Problems& problems);

// The requested area from the bounding box and its CRS, in the coordinate order of the box's
// CRS. Null after a problem that ends the request at once (the reference cannot be created).
struct Area11 {
    ComPtr<IEnvelope> area;
    LONG boxCode = 0;
    bool axesSwapped = false;
    bool coverageGrid = false;  // no box CRS: the coverage's own extent and grid
};
Area11 ResolveArea11(WCSBaseServer& server, const Request11& request, LONG gridBaseCode,
                     bool kvpSwapRule, Problems& problems);

// "True" / "False" (any case) or, in KVP, empty.
void CheckStore11(std::u16string_view store, Problems& problems);

// The area in the grid CRS, grown by half a cell and snapped to whole cells, and the output
// size. False with a problem when no sound grid results.
bool ResolveGrid11(WCSBaseServer& server, const Request11& request, const Area11& area,
                   LONG gridBaseCode, Problems& problems, double* width, double* height);

// The trace record of the output grid (code 16).
void LogGrid11(WCSBaseServer& server, const Request11& request, LONG gridBaseCode, double width,
               double height);

// The export format of a MIME-type format text: the part after its first 6 characters ("image/")
// through ValidateFormat. Empty with a problem when not accepted.
// application/x-netcdf is read as image/netcdf.
std::u16string ResolveMimeFormat(WCSBaseServer& server, LONG coverageIndex,
                                 std::u16string_view format, Problems& problems);

// Offsets of the "parsed" records, added to m_logCodeBase.
constexpr LONG kLogParsedKvp11 = 32;
constexpr LONG kLogParsedXml11 = 33;

// Writes the OWS 1.1 exception report when the lists hold problems; true when it did.
bool Report11(const Problems& problems, ResponseWriter& output);

// Reads the source value, runs ExecuteGetCoverage11 and answers: the multipart coverage, or
// the manifest of the stored file. On failure the response is cut back and holds one report.
HRESULT RunGetCoverage11(WCSBaseServer& server, Request11& request, IEnvelope* area, double width,
                         double height, Problems& problems, ResponseWriter& output,
                         std::string& contentType);

// The last steps of both forms: the output grid, its trace record and the size limit, the
// "parsed" record (parsedCode, parsedMessage) and RunGetCoverage11. E_INVALIDARG after a report.
HRESULT FinishGetCoverage11(WCSBaseServer& server, Request11& request, const Area11& area,
                            LONG gridBaseCode, const TimerSpan& parsing, LONG parsedCode,
                            std::uint32_t parsedMessage, Problems& problems, ResponseWriter& output,
                            std::string& contentType);
