// WCS 2.0.1 GetCoverage as key-value pairs.
#include "getcoverage/getcoverage.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/parse201_common.h"
#include "host/geometry/interfaces.h"
#include "protocol/kvp_list.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"

namespace {

// subsettingCrs / outputCrs: an EPSG URI of a CRS the reference factory can create, else a
// problem reported at once (a code it does not know would leave the request in the coverage's
// CRS while the client asked for another).
bool ReadCrsParameter(WCSBaseServer& server, std::u16string_view uri, std::u16string_view locator,
                      Problems& problems, ComPtr<ISpatialReference>* reference) {
    // An absent parameter is valid and leaves the reference null, which later steps take as no CRS
    // requested.
    if (uri.empty()) return true;
    const LONG code = ReadEpsgUriCode(uri);
    // Text that is not an EPSG URI gives code 0 and stops here, before the factory is called. A
    // creation that succeeds without delivering an object is refused as well.
    if (code < 1 || server.CreateSpatialReference(code, reference->Out()) != 0 || !*reference) {
        reference->Reset();
        problems.Add(u"InvalidParameterValue", locator);
        return false;
    }
    return true;
}

}  // namespace

// Copies the parameter texts into a Request201, then settles the coverage and format, then the two
// CRSs, and leaves the rest to RunGetCoverage201. The content type is cleared first, so a request
// refused here returns it empty.
HRESULT ParseGetCoverage201Kvp(RequestContext& context, const KvpList& parameters,
                               std::string& contentType) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    contentType.clear();
    const TimerSpan parsing = context.StartSpan();
    Problems& problems = context.Found();

    Request201 request;
    request.images = parameters.Find(u"images");
    request.format = parameters.Find(u"format");
    request.subsets = parameters.JoinSubsets();
    request.rangeSubset = parameters.Find(u"RANGESUBSET");
    request.interpolation = parameters.Find(u"INTERPOLATION");
    request.scaling.factor = parameters.Find(u"SCALEFACTOR");
    request.scaling.axes = parameters.Find(u"SCALEAXES");
    request.scaling.size = parameters.Find(u"SCALESIZE");
    request.scaling.extent = parameters.Find(u"SCALEEXTENT");

    // ResolveCoverage201 has already written its report when it returns false, so nothing is added
    // here. The true argument lets this form ask for BIP.
    if (!ResolveCoverage201(context, parameters.Find(u"coverageId"), parameters.Find(u"mediaType"),
                            true, request))
        return E_INVALIDARG;
    // The first bad CRS stops the evaluation, so at most one of the two is reported.
    // ReadCrsParameter only adds the problem; writing the report is left to this branch.
    if (!ReadCrsParameter(server, parameters.Find(u"subsettingCrs"), u"SUBSETTINGCRS", problems,
                          &request.subsettingCrs) ||
        !ReadCrsParameter(server, parameters.Find(u"outputCrs"), u"OUTPUTCRS", problems,
                          &request.outputCrs)) {
        Report201(problems, out);
        return E_INVALIDARG;
    }
    return RunGetCoverage201(server, request, false, parsing, problems, out, contentType);
}
