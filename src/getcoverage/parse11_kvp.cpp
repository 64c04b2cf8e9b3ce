// WCS 1.1.x GetCoverage as key-value pairs.
#include "getcoverage/getcoverage.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/parse11_common.h"
#include "getcoverage/request_text.h"
#include "host/core/class_ids.h"
#include "util/message_texts.h"
#include "protocol/kvp_list.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"
#include "protocol/number_text.h"

namespace {

// Four corner values and the CRS name, as in minx,miny,maxx,maxy,crs. Another number of items is
// refused, so a box cannot leave out its CRS item.
constexpr std::size_t kBoxItems = 5;

// The texts that need more work before they fit a Request11; the other parameters go straight into
// the request.
struct Kvp11 {
    std::u16string identifier, boundingBox, timeSequence, rangeSubset, gridOffsets;
};

// Reads the request; the bounding box and offsets are checked and split here.
Kvp11 ReadParameters(const KvpList& parameters, Request11& request, Problems& problems) {
    Kvp11 p;
    p.identifier = parameters.Find(u"identifier");
    p.boundingBox = parameters.Find(u"BoundingBox");
    p.timeSequence = parameters.Find(u"TimeSequence");
    p.rangeSubset = parameters.Find(u"RangeSubset");
    p.gridOffsets = parameters.Find(u"GridOffsets");
    request.format = parameters.Find(u"format");
    request.store = parameters.Find(u"store");
    request.gridBaseCrs = parameters.Find(u"GridBaseCRS");
    request.gridType = parameters.Find(u"GridType");
    request.images = parameters.Find(u"images");

    if (p.boundingBox.empty()) {
        problems.Add(u"MissingParameterValue", u"BOUNDINGBOX");
    } else {
        const std::vector<std::u16string_view> items = SplitText(p.boundingBox, u',');
        if (items.size() == kBoxItems) {
            // A corner value that is no number stays NaN, which the box check refuses.
            for (std::size_t i = 0; i < 4; ++i) request.box.values[i] = ReadNumber(items[i]).value_or(NumberTuple::kNone);
            // The items are views into p.boundingBox, so the CRS name is copied to outlive it. An
            // empty name makes ResolveArea11 use the coverage's own extent.
            request.boxCrs = std::u16string(items[4]);
        } else {
            problems.Add(u"InvalidParameterValue", u"BOUNDINGBOX");
        }
    }
    if (request.format.empty()) problems.Add(u"MissingParameterValue", u"FORMAT");
    // GridOffsets count only together with a GridBaseCRS; without one they are neither read nor
    // checked, and the coverage's cell size applies.
    if (!request.gridBaseCrs.empty()) {
        request.offsets = ReadGridOffsets(p.gridOffsets);
        CheckGridOffsets11(request, problems);
    }
    return p;
}

}  // namespace

// Problems from reading the parameters wait in the list and go out with the first report that
// follows, so one answer can name several. The range subset is parsed before the interpolation,
// and the grid code is found before the area, because each later step uses the earlier result.
HRESULT ParseGetCoverage11Kvp(RequestContext& context, const KvpList& parameters,
                              std::string& contentType) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    contentType.clear();
    const TimerSpan parsing = context.StartSpan();
    Problems& problems = context.Found();
    Request11 request;
    const Kvp11 p = ReadParameters(parameters, request, problems);

    request.coverageIndex = server.ResolveCoverageId(p.identifier, problems);
    if (request.coverageIndex < 1) {
        Report11(problems, out);
        return E_INVALIDARG;
    }

    std::u16string rangeSubset = p.rangeSubset;
    if (!p.timeSequence.empty()) {
        ParseTimeParameter(server, p.timeSequence, problems, request.timeSelection.Out());
        // Reported before the text is built into the range subset below, so only a time that
        // parsed without a problem gets there.
        if (Report11(problems, out)) return E_INVALIDARG;
        // With multidimensional information the time also becomes a constraint on StdTime: a time
        // T without a RangeSubset gives "emptyVar[StdTime[T]]", and with one the constraint is
        // appended to it. The range subset is then no longer empty, so the block below runs for a
        // time alone too.
        if (server.m_mdInfo)
            rangeSubset = (rangeSubset.empty() ? std::u16string(u"emptyVar") : rangeSubset) + u"[StdTime[" +
                          p.timeSequence + u"]]";
    }

    // A missing format was already listed by ReadParameters; skipping it here avoids a second
    // problem for the same parameter.
    if (!request.format.empty()) {
        request.exportFormat =
            ResolveMimeFormat(server, request.coverageIndex, request.format, problems);
        context.SetFormat(request.exportFormat);
    }

    if (!rangeSubset.empty()) {
        request.bands = CreateHostObject<ILongList>(CLSID_LongList);
        if (!request.bands) return E_OUTOFMEMORY;
        server.ParseRangeSubset11(request.coverageIndex, rangeSubset, request.interpolationName,
                                  request.bands.Get(), request.rangeText,
                                  request.dimensionSelection.Out(), problems.Codes(),
                                  problems.Locators());
        // The band numbers are checked as in the XML form: a band the coverage lacks is refused.
        if (!problems.Any())
            server.ValidateBands(request.coverageIndex, request.bands.Get(), problems.Codes(),
                                 problems.Locators());
        if (Report11(problems, out)) return E_INVALIDARG;
        // A field without band keys takes every band.
        LONG count = 0;
        request.bands->get_Count(&count);
        // A null list is also what a request without any range subset has, so both cases reach the
        // export alike.
        if (count == 0) request.bands.Reset();
    }

    // The name starts as "nearest" and is passed to ParseRangeSubset11 to be changed, so it can be
    // turned into a code only after that call.
    request.interpolation = ParseInterpolation(request.interpolationName);
    if (request.interpolation == kInterpolationUnknown)
        problems.Add(u"InvalidParameterValue", u"INTERPOLATION");
    // The last report before the geometry: a missing or malformed box ends here, so ResolveArea11
    // gets one that was split into its five items.
    if (Report11(problems, out)) return E_INVALIDARG;

    const LONG gridBaseCode = GridBaseCode11(server, request, problems);
    const Area11 area = ResolveArea11(server, request, gridBaseCode, true, problems);
    // Covers a reference that could not be created. Other box problems leave an area and are
    // caught by the report after CheckStore11.
    if (!area.area) {
        Report11(problems, out);
        return E_INVALIDARG;
    }
    CheckStore11(request.store, problems);
    if (Report11(problems, out)) return E_INVALIDARG;

    return FinishGetCoverage11(server, request, area, gridBaseCode, parsing, kLogParsedKvp11,
                               kMsgParsedKvp11GetCoverage, problems, out, contentType);
}
