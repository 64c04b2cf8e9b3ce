/*
 * Turns a parsed 1.1.x GetCoverage request into an output grid, runs the export and writes either
 * the answer or an exception report. GridBaseCode11 gives the grid's EPSG code and ResolveArea11
 * the box as an envelope; FinishGetCoverage11 then fits that envelope to whole cells through
 * ResolveGrid11, checks the size and calls RunGetCoverage11. The steps share one problem list, and
 * Report11 writes nothing while it is empty, so a step that fails has to leave an entry.
 * ResolveGrid11 alters the envelope in place, so afterwards it no longer holds the box as
 * requested.
 */
#include "getcoverage/parse11_common.h"

#include <cmath>

#include "getcoverage/export_formats.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/request_log.h"
#include "getcoverage/response_coverage.h"
#include "host/com/utf.h"
#include "host/core/narrow_format.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "protocol/exception_report.h"
#include "protocol/namespace_prologue.h"
#include "protocol/parameter_checks.h"
#include "protocol/response_end.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"

namespace {

constexpr std::u16string_view kEpsgUrn = u"urn:ogc:def:crs:EPSG::";
constexpr std::u16string_view kGridCrsOfOutput = u"gridCRSofOutputCoverage";
constexpr std::u16string_view kImageCrs = u"urn:ogc:def:crs:OGC::imageCRS";
constexpr LONG kGridEnvelopeLogCode = 16;

// Coverage indexes start at 1 while the code array starts at 0, so index 1 reads entry 0. An index
// outside the array gives 0, which stands for no code.
LONG CoverageCode(WCSBaseServer& server, LONG coverageIndex) {
    if (coverageIndex < 1 || coverageIndex > server.m_coverageCrsCodes.Count()) return 0;
    return server.m_coverageCrsCodes[coverageIndex - 1];
}

// The number after the prefix, as 4326 in "urn:ogc:def:crs:EPSG::4326". GridBaseCode11 takes a
// result of 0 as a refused text.
LONG UrnCode(std::u16string_view text) {
    return WCSBaseServer::ParseCrsCode(text, kEpsgUrn, static_cast<LONG>(kEpsgUrn.size()));
}

// The comparison is case-sensitive, unlike that of the two special CRS names. A text shorter than
// the prefix is simply unequal: substr from 0 cuts to the length there is and does not throw.
bool IsEpsgUrn(std::u16string_view text) { return text.substr(0, kEpsgUrn.size()) == kEpsgUrn; }

bool IsTwoDimensionalGrid(std::u16string_view gridType) {
    return gridType.find(u":2dGrid") != std::u16string_view::npos;
}

// The coverage's cell size in the units of the grid CRS.
bool CoverageCellSizeIn(WCSBaseServer& server, LONG coverageIndex, ISpatialReference* grid,
                        double* cellX, double* cellY) {
    if (FAILED(server.GetCoverageCellSize(coverageIndex, cellX, cellY))) return false;
    ComPtr<IEnvelope> extent;
    // Without a grid reference or an extent there is nothing to convert from or to, so the size
    // stays in the coverage's own units and still counts as a success.
    if (grid == nullptr || FAILED(server.GetCoverageExtent(coverageIndex, extent.Out())) || !extent)
        return true;
    ComPtr<ISpatialReference> own;
    extent->get_SpatialReference(own.Out());
    // Starts as true so that a coverage without a spatial reference is treated as already being in
    // the grid CRS and its cell size is not projected.
    VARIANT_BOOL same = VARIANT_TRUE;
    if (own) own->IsSame(grid, &same);
    if (same != VARIANT_FALSE) return true;
    return SUCCEEDED(ProjectCellSize(extent.Get(), grid, cellX, cellY));
}

}  // namespace

// A comma anywhere makes the comma the separator. Four numbers are tried first and two only when
// that fails: "30,-30" does not fill four values, so the second reading returns it with two.
NumberTuple ReadGridOffsets(std::u16string_view text) {
    const char16_t separator = text.find(u',') == std::u16string_view::npos ? u' ' : u',';
    const NumberTuple four = ReadNumberTuple(text, 4, separator);
    return four.AllFinite() ? four : ReadNumberTuple(text, 2, separator);
}

// Four offsets are the two offset vectors, two are the column and row steps, whatever the grid
// type says: clients send two steps with a 2dGridIn2dCrs type as well.
bool IsVectorForm(std::u16string_view gridType, const NumberTuple& offsets) {
    return offsets.count == 4 || (offsets.count == 0 && IsTwoDimensionalGrid(gridType));
}

// Four offsets 3, 4, 0, -10 give a cell of 5 by 10, the lengths of the vectors (3, 4) and (0,
// -10). Two offsets -0.5, 0.25 give x 0.25 and y 0.5 when latitude comes first, and the reverse
// otherwise.
CellSize11 CellSizeFromOffsets(std::u16string_view gridType, const NumberTuple& offsets, bool latitudeFirst) {
    CellSize11 cell;
    const auto& v = offsets.values;
    if (IsVectorForm(gridType, offsets)) {
        // The lengths of the column and row vectors, whatever the axis order.
        cell.x = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        cell.y = std::sqrt(v[2] * v[2] + v[3] * v[3]);
    } else {
        // Two steps in the grid CRS's axis order: the row step is the negative one; only the
        // sizes count, the export is always north up.
        cell.x = std::fabs(latitudeFirst ? v[1] : v[0]);
        cell.y = std::fabs(latitudeFirst ? v[0] : v[1]);
    }
    // The results are tested as well as the offsets, since squaring a large finite offset such as
    // 1e200 overflows to infinity.
    cell.sound = offsets.AllFinite() && std::isfinite(cell.x) && std::isfinite(cell.y);
    return cell;
}

bool GridOffsetsLatitudeFirst(const Request11& request, LONG gridBaseCode, bool boxSwapped) {
    // The vector form ignores the axis order, because CellSizeFromOffsets uses only the vector
    // lengths there.
    if (IsVectorForm(request.gridType, request.offsets)) return false;
    // A grid CRS given as an EPSG URN is written in its EPSG axis order, as the descriptions
    // write its offsets; otherwise the offsets follow the box.
    if (IsEpsgUrn(request.gridBaseCrs)) return XmlUtils::GmlSwapAxis(gridBaseCode);
    return boxSwapped;
}

void CheckGridOffsets11(const Request11& request, Problems& problems) {
    if (request.gridBaseCrs.empty()) return;
    // The axis order is passed as false because swapping the two sizes changes neither test below.
    // A single zero passes; ResolveGrid11 then takes the coverage's cell size instead.
    const CellSize11 cell = CellSizeFromOffsets(request.gridType, request.offsets, false);
    if (!cell.sound || (cell.x == 0 && cell.y == 0))
        problems.Add(u"InvalidParameterValue", u"GRIDOFFSETS");
}

// Returns 0 together with a problem for a GridBaseCRS that gives no code, so the caller has to
// look at the list and not only at the result.
LONG GridBaseCode11(WCSBaseServer& server, const Request11& request, Problems& problems) {
    if (request.gridBaseCrs.empty()) return CoverageCode(server, request.coverageIndex);
    const LONG code = UrnCode(request.gridBaseCrs);
    if (code == 0) problems.Add(u"InvalidParameterValue", u"GRIDBASECRS");
    return code;
}

// Chooses the box's CRS and coordinates in one of four ways, then builds the envelope with x
// first. A null area means the reference failed; a bad box still returns an envelope, so callers
// must check both the area and the problem list.
Area11 ResolveArea11(WCSBaseServer& server, const Request11& request, LONG gridBaseCode,
                     bool kvpSwapRule, Problems& problems) {
    Area11 result;
    double minX = request.box.values[0], minY = request.box.values[1];
    double maxX = request.box.values[2], maxY = request.box.values[3];
    bool epsgUrn = false;
    bool imageCrs = false;
    const std::u16string_view crs = request.boxCrs;
    if (crs.empty()) {
        // The coverage's extent replaces the requested coordinates. The flag later spares it the
        // axis swap, the overlap check and the half-cell growth in ResolveGrid11.
        result.coverageGrid = true;
        result.boxCode = CoverageCode(server, request.coverageIndex);
        ComPtr<IEnvelope> extent;
        if (SUCCEEDED(server.GetCoverageExtent(request.coverageIndex, extent.Out())) && extent)
            extent->QueryCoords(&minX, &minY, &maxX, &maxY);
    } else if (EqualsIgnoreAsciiCase(crs, kGridCrsOfOutput)) {
        // The box borrows the output grid's CRS, so its axis order depends on how GridBaseCRS was
        // written.
        result.boxCode = gridBaseCode;
        epsgUrn = IsEpsgUrn(request.gridBaseCrs);
    } else if (EqualsIgnoreAsciiCase(crs, kImageCrs)) {
        imageCrs = true;
        result.boxCode = CoverageCode(server, request.coverageIndex);
        ComPtr<IEnvelope> extent;
        double ex = 0, ey = 0, unused = 0, cx = 0, cy = 0;
        if (SUCCEEDED(server.GetCoverageExtent(request.coverageIndex, extent.Out())) && extent)
            extent->QueryCoords(&ex, &ey, &unused, &unused);
        server.GetCoverageCellSize(request.coverageIndex, &cx, &cy);
        // Image positions become map coordinates as cell size times position plus the extent's
        // minimum: with 10-unit cells and a minimum x of 500, position 2 becomes 520.
        minX = cx * minX + ex;
        maxX = cx * maxX + ex;
        minY = cy * minY + ey;
        maxY = cy * maxY + ey;
    } else {
        result.boxCode = UrnCode(crs);
        epsgUrn = IsEpsgUrn(crs);
    }

    ComPtr<ISpatialReference> reference;
    if (server.CreateSpatialReference(result.boxCode, reference.Out()) != 0 || !reference) {
        problems.Add(u"InvalidParameterValue", u"GRIDCRSOFOUTPUTCOVERAGE");
        return result;
    }
    // A box in an EPSG URN is written in the axis order of that EPSG definition (latitude first
    // for 4326), as the descriptions give it; the configured swap covers the other forms.
    const bool axisRule = epsgUrn || (kvpSwapRule && server.m_doSwapAxis && !imageCrs);
    // The coverage's own extent already has x first, so swapping it would turn the area on its
    // side.
    result.axesSwapped = !result.coverageGrid && axisRule && XmlUtils::GmlSwapAxis(result.boxCode);
    // A box written 40,-10,50,5 in EPSG 4326 has latitude first, so the envelope gets x from -10
    // to 5 and y from 40 to 50.
    if (result.axesSwapped)
        CreateEnvelope(minY, minX, maxY, maxX, reference.Get(), result.area.Out());
    else
        CreateEnvelope(minX, minY, maxX, maxY, reference.Get(), result.area.Out());
    // Tested on the values before the swap, which is enough because each minimum stays paired with
    // its maximum. The finite test is needed because NaN makes both >= comparisons false.
    const bool finite = std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) &&
                        std::isfinite(maxY);
    if (!finite || minX >= maxX || minY >= maxY)
        problems.Add(u"InvalidParameterValue", u"BOUNDINGBOX");
    else if (!result.coverageGrid)
        // A box beside the coverage (also one written in the other axis order) has nothing to give.
        CheckAreaTouchesCoverage(server, request.coverageIndex, result.area.Get(), u"BOUNDINGBOX",
                                 problems);
    return result;
}

void CheckStore11(std::u16string_view store, Problems& problems) {
    if (store.empty() || EqualsIgnoreAsciiCase(store, u"True") || EqualsIgnoreAsciiCase(store, u"False"))
        return;
    problems.Add(u"InvalidParameterValue", u"STORE");
}

bool ResolveGrid11(WCSBaseServer& server, const Request11& request, const Area11& area,
                   LONG gridBaseCode, Problems& problems, double* width, double* height) {
    // No problem is added here: ResolveArea11 has already listed one when it leaves the area null.
    if (!area.area) return false;
    ComPtr<ISpatialReference> grid;
    if (server.CreateSpatialReference(gridBaseCode, grid.Out()) != 0 || !grid) {
        problems.Add(u"InvalidParameterValue", u"GRIDBASECRS");
        return false;
    }
    // The envelope is projected in place, and only when the codes differ. The cell size below is
    // in grid CRS units, so this has to come before any arithmetic with it.
    if (gridBaseCode != area.boxCode && FAILED(area.area->Project(grid.Get()))) {
        problems.Add(u"InvalidParameterValue", u"BOUNDINGBOX");
        return false;
    }

    CellSize11 cell;
    if (!request.gridBaseCrs.empty())
        cell = CellSizeFromOffsets(request.gridType, request.offsets,
                                   GridOffsetsLatitudeFirst(request, gridBaseCode, area.axesSwapped));
    // Without a GridBaseCRS both sizes are still 0 here. One zero is enough to replace both, so a
    // requested step is never mixed with one of the coverage's.
    if (cell.x == 0 || cell.y == 0) {
        if (!CoverageCellSizeIn(server, request.coverageIndex, grid.Get(), &cell.x, &cell.y)) {
            problems.Add(u"InvalidParameterValue", u"GRIDOFFSETS");
            return false;
        }
    }

    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    area.area->QueryCoords(&minX, &minY, &maxX, &maxY);
    // A box names the centres of its outer cells, except the coverage's own extent.
    if (!area.coverageGrid) {
        // With 10-unit cells a box from 0 to 90 names ten centres. Growing it to -5 to 95 makes it
        // 100 wide, which gives ten columns; the bare 90 would give nine.
        minX -= cell.x / 2;
        maxX += cell.x / 2;
        minY -= cell.y / 2;
        maxY += cell.y / 2;
    }
    // Adding 0.6 before cutting the fraction rounds up from about 0.4 of a cell: a width of 103
    // with 10-unit cells gives 10 columns, 105 gives 11. A cell size of 0 gives no size and is
    // refused below.
    const std::optional<std::int32_t> columns = SizeFromResolution(maxX - minX, cell.x);
    const std::optional<std::int32_t> rows = SizeFromResolution(maxY - minY, cell.y);
    if (!columns || !rows) {
        problems.Add(u"InvalidParameterValue",
                     request.gridBaseCrs.empty() ? u"BOUNDINGBOX" : u"GRIDOFFSETS");
        return false;
    }
    // The upper left corner stays fixed while the right and bottom edges move to a whole number of
    // cells, so the stored extent divided by the size gives the cell size.
    maxX = minX + *columns * cell.x;
    minY = maxY - *rows * cell.y;
    area.area->PutCoords(minX, minY, maxX, maxY);
    *width = *columns;
    *height = *rows;
    return true;
}

void LogGrid11(WCSBaseServer& server, const Request11& request, LONG gridBaseCode, double width,
               double height) {
    // The record shows the box as written in the request, not the fitted envelope.
    const auto& box = request.box.values;
    const std::string text = FormatNarrowText(
        "GetCoverage/GridEnvelope: Dimension = (%ld, %ld), BBox = (%.15g %.15g %.15g %.15g), CRS= %ld, "
        "Format = %s",
        static_cast<long>(width), static_cast<long>(height), box[0], box[1], box[2], box[3],
        static_cast<long>(gridBaseCode), Utf16ToUtf8(request.format).c_str());
    server.m_logger.LogMessage(kGetCoverageTraceLevel, "GetCoverage", kGridEnvelopeLogCode,
                               Utf8ToUtf16(text), -1);
}

std::u16string ResolveMimeFormat(WCSBaseServer& server, LONG coverageIndex,
                                 std::u16string_view format, Problems& problems) {
    constexpr std::size_t kMediaPrefixLength = 6;
    LONG pixelType = server.m_pixelType;
    // The coverage's own pixel type replaces the server-wide one when its raster properties can be
    // had, since ValidateFormat judges the format against it.
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, coverageIndex)) props->get_PixelType(&pixelType);
    std::u16string exportFormat;
    // "image/tiff" becomes "tiff"; a text of six characters or fewer leaves an empty name for
    // ValidateFormat to judge.
    std::u16string_view name = format.size() > kMediaPrefixLength ? format.substr(kMediaPrefixLength)
                                                                  : std::u16string_view();
    // The cut would leave "ation/x-netcdf" for this type, so its name is set outright.
    if (EqualsIgnoreAsciiCase(format, u"application/x-netcdf")) name = u"NetCDF";
    ValidateFormat(name, pixelType, problems, exportFormat);
    return exportFormat;
}

bool Report11(const Problems& problems, ResponseWriter& output) {
    if (!problems.Any()) return false;
    return WriteExceptionReport11(problems, output);
}

HRESULT RunGetCoverage11(WCSBaseServer& server, Request11& request, IEnvelope* area, double width,
                         double height, Problems& problems, ResponseWriter& output,
                         std::string& contentType) {
    CoverageRequest run;
    run.coverageIndex = request.coverageIndex;
    run.images = request.images;
    run.bands = request.bands.Get();
    run.rangeText = request.rangeText;
    run.area = area;
    run.width = width;
    run.height = height;
    run.timeSelection = request.timeSelection.Get();
    run.interpolation = request.interpolation;
    run.format = request.exportFormat;
    run.store = request.store;
    run.output = &output;
    run.dimensionSelection = request.dimensionSelection.Get();
    ReadSourceValue(server, run);

    // Taken before the export writes anything, so that a failure removes only the export's bytes
    // and keeps what the response held already.
    const std::uint64_t before = output.Size();
    const HRESULT hr = server.ExecuteGetCoverage11(run);
    if (FAILED(hr)) {
        // Whatever the failed export wrote goes: the answer is one exception report.
        output.Truncate(before);
        problems.Add(u"UnSupportedCombination",
                     request.format + u" does not support the coverage data type");
        Report11(problems, output);
        return hr;
    }
    // A stored coverage is answered with a manifest that points to the file. For False or an empty
    // value the export has already written the multipart body to the output, so only the content
    // type is left to set.
    if (EqualsIgnoreAsciiCase(request.store, u"True")) {
        WriteCoveragesManifest(server, output, ExportFileUrl(server));
        contentType = kDocumentContentType;
    } else {
        contentType = kMultipartContentType11;
    }
    return S_OK;
}

HRESULT FinishGetCoverage11(WCSBaseServer& server, Request11& request, const Area11& area,
                            LONG gridBaseCode, const TimerSpan& parsing, LONG parsedCode,
                            std::uint32_t parsedMessage, Problems& problems, ResponseWriter& output,
                            std::string& contentType) {
    double width = 0, height = 0;
    if (!ResolveGrid11(server, request, area, gridBaseCode, problems, &width, &height)) {
        Report11(problems, output);
        return E_INVALIDARG;
    }
    // Logged before the size checks, so the trace also shows the grids they refuse.
    LogGrid11(server, request, gridBaseCode, width, height);
    CheckImageSizeLimit(server, width, height, problems);
    // Reporting between the two checks keeps CheckExportSize from running on a size the limit has
    // already refused.
    if (Report11(problems, output)) return E_INVALIDARG;
    // The box and the cell size set the size: the offsets when a grid CRS gives them.
    CheckExportSize(server, request.coverageIndex, request.bands.Get(), width, height,
                    u"InvalidParameterValue",
                    request.gridBaseCrs.empty() ? u"BOUNDINGBOX" : u"GRIDOFFSETS", problems);
    if (Report11(problems, output)) return E_INVALIDARG;
    LogParsed(server, parsing, parsedCode, parsedMessage);

    return RunGetCoverage11(server, request, area.area.Get(), width, height, problems, output,
                            contentType);
}
