// WCS 1.0.0 GetCoverage as key-value pairs.
#include <cmath>

#include "getcoverage/getcoverage.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/request_numbers.h"
#include "getcoverage/request_log.h"
#include "getcoverage/request_text.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/narrow_format.h"
#include "host/geometry/interfaces.h"
#include "util/message_texts.h"
#include "protocol/exception_report.h"
#include "protocol/kvp_list.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"
#include "protocol/number_text.h"

namespace {

struct Kvp10 {
    std::u16string coverage, crs, responseCrs, bbox, time, band, width, height, resx, resy,
        interpolation, format, images;
};

Kvp10 ReadParameters(const KvpList& parameters) {
    Kvp10 p;
    p.coverage = parameters.Find(u"coverage");
    p.crs = parameters.Find(u"crs");
    p.responseCrs = parameters.Find(u"response_crs");
    p.bbox = parameters.Find(u"bbox");
    p.time = parameters.Find(u"time");
    p.band = parameters.Find(u"band");
    p.width = parameters.Find(u"width");
    p.height = parameters.Find(u"height");
    p.resx = parameters.Find(u"resx");
    p.resy = parameters.Find(u"resy");
    p.interpolation = parameters.Find(u"Interpolation");
    p.format = parameters.Find(u"format");
    p.images = parameters.Find(u"images");
    return p;
}

// The band list of a "band" parameter with at least one item; null otherwise.
ComPtr<ILongList> ReadBands(std::u16string_view band) {
    if (band.empty()) return {};
    ComPtr<ILongList> bands = CreateHostObject<ILongList>(CLSID_LongList);
    if (!bands) return {};
    // An item that is no whole number can be no band: 0 makes the band check refuse it.
    for (auto item : SplitText(band, u',')) bands->Add(ReadWholeNumber(item).value_or(0));
    return bands;
}

// Output size along one axis (steps 5 and 6): the given size, or the one a resolution gives.
// A size that is no whole number is refused with sizeLocator. With an invalid box the request
// is refused for the box already; a resolution then adds no problem of its own.
void ResolveSize(const std::u16string& sizeText, const std::u16string& resolutionText, double span,
                 bool boxValid, std::u16string_view sizeLocator,
                 std::u16string_view resolutionLocator, Problems& problems, double* size) {
    const std::optional<std::int32_t> given =
        sizeText.empty() ? std::optional<std::int32_t>(0) : ReadWholeNumber(sizeText);
    if (!given) {
        problems.Add(u"InvalidParameterValue", sizeLocator);
        return;
    }
    *size = *given;
    if (*given >= 1) return;
    const std::optional<double> resolution = ReadNumber(resolutionText);
    if (!resolution || !(*resolution > 0)) {
        problems.Add(u"InvalidParameterValue", resolutionLocator);
        return;
    }
    const std::optional<std::int32_t> derived = SizeFromResolution(span, *resolution);
    if (derived)
        *size = *derived;
    else if (boxValid)
        problems.Add(u"InvalidParameterValue", resolutionLocator);
}

// The parameters of one axis that set the output size, for the report of a size too large.
std::u16string_view SizeLocator(const std::u16string& sizeText, std::u16string_view sizeName,
                                std::u16string_view resolutionName) {
    return ReadWholeNumber(sizeText).value_or(0) >= 1 ? sizeName : resolutionName;
}

void LogParameters(WCSBaseServer& server, const Kvp10& p, const NumberTuple& bbox) {
    const std::string text = FormatNarrowText(
        "GetCoverage/GridEnvelope: (%ld %ld), BBox = (%.15g %.15g %.15g %.15g), CRS= %s, Format = %s",
        static_cast<long>(ReadWholeNumber(p.width).value_or(0)),
        static_cast<long>(ReadWholeNumber(p.height).value_or(0)), bbox.values[0], bbox.values[1],
        bbox.values[2], bbox.values[3], Utf16ToUtf8(p.crs).c_str(), Utf16ToUtf8(p.format).c_str());
    LogGetCoverage(server, kGetCoverageTraceLevel, kLogParameterSummary, Utf8ToUtf16(text));
}

}  // namespace

HRESULT ParseGetCoverage10Kvp(RequestContext& context, const KvpList& parameters,
                              std::string& contentType) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    contentType.clear();
    const TimerSpan parsing = context.StartSpan();
    const Kvp10 p = ReadParameters(parameters);
    const NumberTuple bbox = ReadNumberTuple(p.bbox, 4, u',');
    const double minX = bbox.values[0], minY = bbox.values[1], maxX = bbox.values[2],
                 maxY = bbox.values[3];
    ComPtr<ILongList> bands = ReadBands(p.band);
    LogParameters(server, p, bbox);

    Problems& problems = context.Found();
    const LONG coverageIndex = server.ResolveCoverageId(p.coverage, problems);
    if (coverageIndex < 1 || problems.Any()) {
        Report10(problems, out);
        return E_INVALIDARG;
    }

    if (p.bbox.empty()) problems.Add(u"MissingParameterValue", u"BBOX");
    if (p.width.empty() && p.resx.empty()) problems.Add(u"MissingParameterValue", u"WIDTH/RESX");
    if (p.height.empty() && p.resy.empty()) problems.Add(u"MissingParameterValue", u"HEIGHT/RESY");
    const bool boxValid = bbox.AllFinite() && maxX > minX && maxY > minY;
    if (!boxValid) problems.Add(u"InvalidParameterValue", u"BBOX");
    double width = 0, height = 0;
    ResolveSize(p.width, p.resx, maxX - minX, boxValid, u"WIDTH", u"RESX", problems, &width);
    ResolveSize(p.height, p.resy, maxY - minY, boxValid, u"HEIGHT", u"RESY", problems, &height);
    if (Report10(problems, out)) return E_INVALIDARG;

    ComPtr<ISpatialReference> reference = ResolveRequestCrs10(server, p.crs, problems);
    CoverageRequest request;
    request.format = ResolveFormat10(server, coverageIndex, p.format, problems);
    context.SetFormat(request.format);
    std::u16string interpolationName = p.interpolation;
    request.interpolation = ParseInterpolation(interpolationName);
    if (request.interpolation == kInterpolationUnknown)
        problems.Add(u"InvalidParameterValue", u"INTERPOLATION");

    LONG code = 0;
    if (reference) reference->get_FactoryCode(&code);
    const bool swap = reference && server.m_doSwapAxis && XmlUtils::GmlSwapAxis(code);
    ComPtr<IEnvelope> area;
    if (swap)
        CreateEnvelope(minY, minX, maxY, maxX, reference.Get(), area.Out());
    else
        CreateEnvelope(minX, minY, maxX, maxY, reference.Get(), area.Out());
    if (!area) return E_OUTOFMEMORY;

    ApplyResponseCrs10(server, p.responseCrs, p.crs, area.Get(), problems);
    server.ValidateBands(coverageIndex, bands.Get(), problems.Codes(), problems.Locators());
    CheckAreaTouchesCoverage(server, coverageIndex, area.Get(), u"BBOX", problems);
    if (Report10(problems, out)) return E_INVALIDARG;

    CheckImageSizeLimit(server, width, height, problems);
    if (Report10(problems, out)) return E_INVALIDARG;
    const std::u16string sizeLocator = std::u16string(SizeLocator(p.width, u"WIDTH", u"RESX")) + u"/" +
                                       std::u16string(SizeLocator(p.height, u"HEIGHT", u"RESY"));
    CheckExportSize(server, coverageIndex, bands.Get(), width, height, u"InvalidParameterValue",
                    sizeLocator, problems);
    if (Report10(problems, out)) return E_INVALIDARG;

    ComPtr<IUnknown> timeSelection, dimensionSelection;
    if (!ParseTime10(server, coverageIndex, p.time, problems, &timeSelection, &request.rangeText,
                     &dimensionSelection)) {
        Report10(problems, out);
        return E_INVALIDARG;
    }
    LogParsed(server, parsing, kLogParsedKvp10, kMsgParsedKvp10GetCoverage);

    request.coverageIndex = coverageIndex;
    request.images = p.images;
    request.bands = bands.Get();
    request.area = area.Get();
    request.width = width;
    request.height = height;
    request.timeSelection = timeSelection.Get();
    request.output = &out;
    request.dimensionSelection = dimensionSelection.Get();
    return RunGetCoverage10(server, request, problems, contentType);
}
