#pragma once
// The values every GetCoverage parser hands to the three execute operations, and the checks the
// parsers share. The request does not own the host objects it names: the parser that builds it
// holds them for the duration of the execute call. The source value is the exception: the
// execute operation owns it and clears it on every path (ClearSourceValue).

#include <cstdint>
#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/core/interfaces.h"
#include "host/raster/interfaces.h"
#include "server/problems.h"

struct IEnvelope;
struct IRasterProps;
class ResponseWriter;
class WCSBaseServer;

// Resampling of the export: 0 nearest neighbour, 1 bilinear, 2 bicubic; -1 is a name the service
// does not know and never reaches an execute operation.
using InterpolationCode = std::int32_t;
constexpr InterpolationCode kInterpolationUnknown = -1;
constexpr InterpolationCode kInterpolationNearest = 0;
constexpr InterpolationCode kInterpolationBilinear = 1;
constexpr InterpolationCode kInterpolationBicubic = 2;

// Argument order of the execute operations (after the object):
//   ExecuteGetCoverage10:  coverageIndex, images, bands, area, width, height, timeSelection,
//                          interpolation, format, output, rangeText, dimensionSelection, sourceValue
//   ExecuteGetCoverage11:  coverageIndex, images, bands, rangeText, area, width, height,
//                          timeSelection, interpolation, format, store, output,
//                          dimensionSelection, sourceValue
//   ExecuteGetCoverage201: coverageIndex, images, bands, rangeText, area, width, height,
//                          timeSelection (always null), interpolation, format, gmlBody, output,
//                          dimensionSelection, sourceValue
struct CoverageRequest {
    // 1-based index into the catalog (1 .. m_coverageCount).
    LONG coverageIndex = 0;
    // Raw "images" parameter; only the image-service export reads it.
    std::u16string images;
    // 1-based band numbers in request order, duplicates kept; null when the request names none.
    ILongList* bands = nullptr;
    // Text produced by an override's range-subset operation; empty from the base operations.
    std::u16string rangeText;
    // Requested area with its spatial reference (request CRS, or the response CRS once projected).
    IEnvelope* area = nullptr;
    // Output columns and rows.
    double width = 0.0;
    double height = 0.0;
    // Time instant or extent from ParseTimeParameter; null when the request has no time.
    IUnknown* timeSelection = nullptr;
    InterpolationCode interpolation = kInterpolationNearest;
    // Export format name (the text ValidateFormat gave; also kept in m_requestFormat).
    std::u16string format;
    // 1.1.x: "True" stores the result in the output directory.
    std::u16string store;
    // 2.0.1: the GML description built by BuildGmlCoverageBody.
    std::string gmlBody;
    // The response stream.
    ResponseWriter* output = nullptr;
    // Multidimensional or time selection from an override's range-subset operation; null from
    // the base operations.
    IUnknown* dimensionSelection = nullptr;
    // One raster property value of the coverage, read just before the call; owned by the
    // execute operation.
    VARIANT sourceValue{};
};

// Clears the source value; every execute operation calls it on every path.
void ClearSourceValue(CoverageRequest& request);

// --- Shared checks -----------------------------------------------------------------------------
// Problems are appended to the request's Problems (one code and one locator each); no check
// writes to the response.

// Maps an interpolation name (ASCII case ignored); an empty name is first replaced by "nearest"
// and the caller sees the replacement.
InterpolationCode ParseInterpolation(std::u16string& name);

// Classifies a time text whose 'T' and 'Z' already became blanks: 18 bare year or unclassified,
// 5 year-month, 4 date, 3 date and hour, 2 hours and minutes, 1 seconds, 6 fractional seconds.
std::int32_t TimeFormatCode(std::u16string_view text);

// Refuses a size beyond MaxImageWidth x MaxImageHeight (active only when both are above 0)
// with "UnSupportedCombination"; logs the refusal.
void CheckImageSizeLimit(WCSBaseServer& server, double width, double height, Problems& problems);

// Refuses an answer of width x height whose pixels alone (the listed bands, else every band of
// the coverage, in its pixel type) exceed the host's export size limit, with the version's code
// for an invalid size and the locator of the parameters that set the size.
void CheckExportSize(WCSBaseServer& server, LONG coverageIndex, ILongList* bands, double width,
                     double height, std::u16string_view code, std::u16string_view locator,
                     Problems& problems);

// Builds a host time instant or extent from a time parameter, or appends one
// "InvalidParameterValue"/"Time" problem. *timeObject stays null for a text shorter than two
// characters and for a service without time support.
void ParseTimeParameter(WCSBaseServer& server, std::u16string_view timeText, Problems& problems,
                        IUnknown** timeObject);

// Appends "InvalidParameterValue" with the given locator when the area, projected into the
// coverage's CRS, does not touch the coverage extent. The area itself is not changed.
void CheckAreaTouchesCoverage(WCSBaseServer& server, LONG coverageIndex, IEnvelope* area,
                              std::u16string_view locator, Problems& problems);

// The raster properties of a coverage's source (the shared-source rule of GetCoverageSource);
// null when the index is out of range.
ComPtr<IRasterProps> CoverageRasterProps(WCSBaseServer& server, LONG coverageIndex);

// Columns and rows of a coverage's full grid: its source's, or, for a coverage without a source,
// its extent over its cell size (GetCoverageExtent, GetCoverageCellSize). 0 and 0 when neither
// can be had.
void CoverageGridSize(WCSBaseServer& server, LONG coverageIndex, LONG* columns, LONG* rows);

// The source's NoData value of request.coverageIndex into request.sourceValue; empty when the
// source gives none.
void ReadSourceValue(WCSBaseServer& server, CoverageRequest& request);

// The band count the band check uses: m_bandCount when set, else the coverage's own.
LONG CoverageBandCount(WCSBaseServer& server, LONG coverageIndex);

// Appends one "Invalid Band Value" problem when a band number of the list lies outside
// 1..bandCount; nothing for a null list.
void CheckBandNumbers(ILongList* bands, LONG bandCount, Problems& problems);

// The number of entries of a band list; 0 for a null list.
LONG BandListCount(ILongList* bands);

// Hands a dimension selection to the coverage source before export; nothing for a null
// selection or a source that takes none. Always S_OK.
HRESULT ApplyDimensionFilter(WCSBaseServer& server, IUnknown* coverageSource,
                             IUnknown* dimensionSelection);

// A request's dimension selection on a coverage source for the life of one export: applied at
// construction (ApplyDimensionFilter), taken off again at destruction, so that the source,
// which every later request shares, never keeps one request's selection.
class DimensionFilterScope {
  public:
    DimensionFilterScope(WCSBaseServer& server, IUnknown* coverageSource, IUnknown* dimensionSelection);
    ~DimensionFilterScope();
    DimensionFilterScope(const DimensionFilterScope&) = delete;
    DimensionFilterScope& operator=(const DimensionFilterScope&) = delete;

  private:
    ComPtr<IDimensionFilterTarget> m_target;
};

// The virtual checks are operations of WCSBaseServer (overridden by WCSImageServer):
//   HRESULT ValidateBands(LONG coverageIndex, ILongList* bands, IStringList* codes,
//                         IStringList* locators);           // at most one "Invalid Band Value"
//   HRESULT GetCoverageCellSize(LONG coverageIndex, double* cellWidth, double* cellHeight);
//   HRESULT GetCoverageExtent(LONG coverageIndex, IEnvelope** extent);
// The base bodies live in src/getcoverage/request_checks_*.cpp.
