// The steps of a 2.0.1 GetCoverage after its texts are read: coverage and format, the two
// scaling passes around the subsets, interpolation and the export.
#include "getcoverage/export_formats.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/parse11_common.h"
#include "getcoverage/parse201_common.h"
#include "getcoverage/request_log.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/narrow_format.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "util/message_texts.h"
#include "protocol/exception_report.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

constexpr LONG kGridEnvelopeLogCode = 16;
constexpr LONG kLogParsed201 = 32;

// The subsets step: band list, area and the description of a width x height grid.
struct Subsets201 {
    // An empty list means that no bands were selected; the run passes null in its place.
    ComPtr<ILongList> bands;
    std::u16string rangeText;
    ComPtr<IUnknown> dimensionSelection;
    std::string gmlBody;
    // May stay null after the subsets are read; the run then takes the full extent of the
    // coverage.
    ComPtr<IEnvelope> area;
};

// Each call fills a new band list, so describing the grid a second time cannot add to the bands of
// the first pass. Note the order of the sizes: height comes before width.
HRESULT RunSubsets(WCSBaseServer& server, const Request201& request, LONG height, LONG width,
                   Problems& problems, Subsets201& result) {
    result.bands = CreateHostObject<ILongList>(CLSID_LongList);
    // Returned without adding a problem, so the caller answers through ReportFailure.
    if (!result.bands) return E_OUTOFMEMORY;
    return server.ParseSubsets201(request.coverageIndex, request.rangeSubset, request.subsets,
                                  request.subsettingCrs.Get(), request.outputCrs.Get(),
                                  result.bands.Get(), height, width, result.rangeText,
                                  result.dimensionSelection.Out(), result.gmlBody,
                                  result.area.Out(), problems.Codes(), problems.Locators());
}

LONG ListCount(ILongList* list) {
    LONG count = 0;
    if (list != nullptr) list->get_Count(&count);
    return count;
}

// The code and locator of an output size that cannot be: the scaling form that set it, or, at
// the coverage's own resolution, the scale factor the request left out.
struct ScalingProblem {
    std::u16string_view code;
    std::u16string_view locator;
};

// The tests follow the precedence of the scaling forms: with both a size and axes given, the size
// is named. The returned views point into scaling, which must outlive them.
ScalingProblem SizeProblemOf(const ScalingTexts201& scaling) {
    if (!scaling.factor.empty()) return {u"InvalidScaleFactor", scaling.factor};
    if (!scaling.size.empty()) return {u"InvalidScaleFactor", scaling.size};
    if (!scaling.extent.empty()) return {u"InvalidExtent", scaling.extent};
    if (!scaling.axes.empty()) return {u"InvalidScaleFactor", scaling.axes};
    return {u"InvalidScaleFactor", u"SCALEFACTOR"};
}

// Changes the envelope in place. An envelope without a reference of its own leaves same false and
// is therefore still projected.
void ProjectInto(IEnvelope* area, ISpatialReference* target) {
    if (area == nullptr || target == nullptr) return;
    ComPtr<ISpatialReference> current;
    area->get_SpatialReference(current.Out());
    VARIANT_BOOL same = VARIANT_FALSE;
    if (current) current->IsSame(target, &same);
    if (same == VARIANT_FALSE) area->Project(target);
}

// The method of the interpolation URIs; a URI problem is reported at once, a method the
// export does not know is left in the lists for the next report.
bool ResolveInterpolation(const Request201& request, Problems& problems, ResponseWriter& output,
                          InterpolationCode* interpolation) {
    std::u16string method;
    ParseInterpolation201(request.interpolation, method, problems);
    if (Report201(problems, output)) return false;
    *interpolation = ParseInterpolation(method);
    // Still returns true: the XML form reports this straight after the call, the KVP form at the
    // report that follows its second scaling pass.
    if (*interpolation == kInterpolationUnknown)
        problems.Add(u"InvalidParameterValue", u"Interpolation Method Not Supported");
    return true;
}

void LogGrid(WCSBaseServer& server, IEnvelope* area, LONG width, LONG height, std::u16string_view format) {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    area->QueryCoords(&xmin, &ymin, &xmax, &ymax);
    // The format is narrowed to UTF-8 for %s; the temporary string lives until the call has
    // finished.
    const std::string text = FormatNarrowText(
        "GetCoverage/GridEnvelope: Dimension = (%ld, %ld), BBox = (%.15g %.15g %.15g %.15g), Format = %s",
        static_cast<long>(width), static_cast<long>(height), xmin, ymin, xmax, ymax,
        Utf16ToUtf8(format).c_str());
    server.m_logger.LogMessage(kGetCoverageTraceLevel, "GetCoverage", kGridEnvelopeLogCode, Utf8ToUtf16(text), -1);
}

// Names the format as the client wrote it, or the resolved one when none was given.
std::u16string FormatText(const Request201& request) {
    return request.format.empty() ? request.exportFormat : request.format;
}

// A request that cannot be answered after its checks passed: whatever was written goes, and the
// answer is one report naming the format.
HRESULT ReportFailure(const Request201& request, bool xmlForm, HRESULT hr, std::uint64_t before,
                      Problems& problems, ResponseWriter& output) {
    // Drops everything written since before was taken, so the report does not follow a partly
    // written coverage.
    output.Truncate(before);
    if (xmlForm)
        problems.Add(u"UnSupportedCombination",
                     FormatText(request) + u" does not support the coverage data type");
    else
        problems.Add(u"Failed to get coverage data",
                     FormatText(request) + u" failed to get coverage data");
    // The original failure code is passed on, while the client gets the report.
    Report201(problems, output);
    return hr;
}

}  // namespace

bool Report201(const Problems& problems, ResponseWriter& output) {
    if (!problems.Any()) return false;
    return WriteExceptionReport201(problems, output);
}

bool ResolveCoverage201(RequestContext& context, std::u16string_view coverageId,
                        std::u16string_view mediaType, bool allowBip, Request201& request) {
    WCSBaseServer& server = context.Server();
    Problems& problems = context.Found();
    ResponseWriter& output = context.Output();
    request.coverageIndex = server.ResolveCoverageId201(coverageId, problems);
    if (request.coverageIndex < 1 || Report201(problems, output)) {
        Report201(problems, output);
        return false;
    }
    // Only multipart/related, in any letter case, or no media type at all is accepted.
    if (!mediaType.empty() && !EqualsIgnoreAsciiCase(mediaType, u"multipart/related")) {
        problems.Add(u"InvalidMediaType", mediaType);
        Report201(problems, output);
        return false;
    }
    // TIFF, BIP and GML are settled here without asking the server. BIP from a caller that does
    // not allow it falls through to ResolveMimeFormat like any other name.
    if (request.format.empty()) {
        request.exportFormat = u"TIFF";
    } else if (allowBip && EqualsIgnoreAsciiCase(request.format, u"BIP")) {
        request.exportFormat = u"BIP";
    } else if (EqualsIgnoreAsciiCase(request.format, u"application/gml+xml")) {
        request.exportFormat = u"GML";
    } else {
        request.exportFormat =
            ResolveMimeFormat(server, request.coverageIndex, request.format, problems);
    }
    context.SetFormat(request.exportFormat);
    return !Report201(problems, output);
}

// The size and the area depend on each other: reading the subsets needs a grid size, yet the final
// size depends on the area they yield. So the size is first computed for the whole coverage, the
// subsets are read with it, and the size is computed again for the resulting area. Problems are
// reported between steps, so a later step starts with an empty problem list.
HRESULT RunGetCoverage201(WCSBaseServer& server, Request201& request, bool xmlForm,
                          const TimerSpan& parsing, Problems& problems, ResponseWriter& output,
                          std::string& contentType) {
    InterpolationCode interpolation = kInterpolationNearest;
    // The second test catches a method the export does not know, which ResolveInterpolation leaves
    // in the list.
    if (xmlForm && (!ResolveInterpolation(request, problems, output, &interpolation) ||
                    Report201(problems, output)))
        return E_INVALIDARG;

    LONG height = 0, width = 0;
    // The null area asks for the size of the whole coverage, since no area is known yet.
    ParseScaling201(server, request.coverageIndex, nullptr, request.scaling, problems, &height,
                    &width);
    if (Report201(problems, output)) return E_INVALIDARG;

    // Taken before the first step that can end in ReportFailure, which cuts the output back to
    // this size.
    const std::uint64_t before = output.Size();
    Subsets201 subsets;
    HRESULT hr = RunSubsets(server, request, height, width, problems, subsets);
    // Listed problems come before the result code: they give the client a specific report instead
    // of the general failure.
    if (Report201(problems, output)) return E_INVALIDARG;
    if (FAILED(hr)) return ReportFailure(request, xmlForm, hr, before, problems, output);
    // Must come before the second scaling pass, so that the final size is computed from the area
    // in the output CRS.
    ProjectInto(subsets.area.Get(), request.outputCrs.Get());

    if (!xmlForm && !ResolveInterpolation(request, problems, output, &interpolation))
        return E_INVALIDARG;

    // The first size is kept for comparison. If it was 1000 by 800 and the area now gives 500 by
    // 400, the description has to be built again; equal sizes skip that work.
    LONG finalHeight = 0, finalWidth = 0;
    ParseScaling201(server, request.coverageIndex, subsets.area.Get(), request.scaling, problems,
                    &finalHeight, &finalWidth);
    if (Report201(problems, output)) return E_INVALIDARG;
    const ScalingProblem sizeProblem = SizeProblemOf(request.scaling);
    // An empty band list is passed as null, the same form the export gets below.
    CheckExportSize(server, request.coverageIndex,
                    ListCount(subsets.bands.Get()) > 0 ? subsets.bands.Get() : nullptr, finalWidth,
                    finalHeight, sizeProblem.code, sizeProblem.locator, problems);
    if (Report201(problems, output)) return E_INVALIDARG;

    // The description names the grid that is exported: when the area changed the size, it is
    // described again at the final size.
    if (finalHeight != height || finalWidth != width) {
        // Only the description is taken from this second reading. The bands, range text and
        // selection of the first stay in use, as does its area, which may already be projected.
        Subsets201 described;
        hr = RunSubsets(server, request, finalHeight, finalWidth, problems, described);
        if (Report201(problems, output)) return E_INVALIDARG;
        if (FAILED(hr)) return ReportFailure(request, xmlForm, hr, before, problems, output);
        subsets.gmlBody = std::move(described.gmlBody);
    }

    // LogGrid uses the area without a null test, so it must be set by here or the request ends.
    if (!subsets.area) {
        server.GetCoverageExtent(request.coverageIndex, subsets.area.Out());
        if (!subsets.area) return ReportFailure(request, xmlForm, E_FAIL, before, problems, output);
    }
    LogGrid(server, subsets.area.Get(), finalWidth, finalHeight, FormatText(request));
    LogParsed(server, parsing, kLogParsed201, kMsgParsedKvp11GetCoverage);

    const LONG bandCount = ListCount(subsets.bands.Get());
    // The bands, area and selection are given as pointers taken from subsets, which stays alive
    // until the export has returned.
    CoverageRequest run;
    run.coverageIndex = request.coverageIndex;
    run.images = request.images;
    run.bands = bandCount > 0 ? subsets.bands.Get() : nullptr;
    run.rangeText = subsets.rangeText;
    run.area = subsets.area.Get();
    run.width = finalWidth;
    run.height = finalHeight;
    run.interpolation = interpolation;
    run.format = request.exportFormat;
    run.gmlBody = subsets.gmlBody;
    run.output = &output;
    run.dimensionSelection = subsets.dimensionSelection.Get();
    ReadSourceValue(server, run);

    hr = server.ExecuteGetCoverage201(run);
    // The export may have written part of its output by now; ReportFailure removes it before
    // writing the report.
    if (FAILED(hr)) return ReportFailure(request, xmlForm, hr, before, problems, output);
    // Set only after a successful export, so the failure paths above leave the caller's value
    // untouched.
    contentType = ContentType201(request.exportFormat);
    return S_OK;
}
