#include "getcoverage/parse10_common.h"

#include "getcoverage/export_formats.h"
#include "getcoverage/request_log.h"
#include "host/core/class_ids.h"
#include "host/core/wide_compare.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "util/message_texts.h"
#include "protocol/exception_report.h"
#include "protocol/parameter_checks.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

constexpr std::u16string_view kEpsgPrefix = u"EPSG:";

LONG CoveragePixelType(WCSBaseServer& server, LONG coverageIndex) {
    LONG pixelType = server.m_pixelType;
    if (ComPtr<IRasterProps> props = CoverageRasterProps(server, coverageIndex)) props->get_PixelType(&pixelType);
    return pixelType;
}

}  // namespace

ComPtr<ISpatialReference> ResolveRequestCrs10(WCSBaseServer& server, std::u16string_view crs,
                                              Problems& problems) {
    if (crs.empty()) {
        problems.Add(u"MissingParameterValue", u"CRS");
        return {};
    }
    const LONG code = WCSBaseServer::ParseCrsCode(crs, kEpsgPrefix, static_cast<LONG>(kEpsgPrefix.size()));
    ComPtr<ISpatialReference> reference;
    if (server.CreateSpatialReference(code, reference.Out()) != 0 || !reference) {
        problems.Add(u"InvalidParameterValue", u"CRS");
        return {};
    }
    return reference;
}

std::u16string ResolveFormat10(WCSBaseServer& server, LONG coverageIndex,
                               std::u16string_view format, Problems& problems) {
    std::u16string exportFormat;
    if (format.empty())
        problems.Add(u"MissingParameterValue", u"FORMAT");
    else
        ValidateFormat(format, CoveragePixelType(server, coverageIndex), problems, exportFormat);
    return exportFormat;
}

void ApplyResponseCrs10(WCSBaseServer& server, std::u16string_view responseCrs,
                        std::u16string_view crs, IEnvelope* area, Problems& problems) {
    if (responseCrs.empty() || EqualsIgnoreAsciiCase(responseCrs, crs)) return;
    const LONG code =
        WCSBaseServer::ParseCrsCode(responseCrs, kEpsgPrefix, static_cast<LONG>(kEpsgPrefix.size()));
    ComPtr<ISpatialReference> reference;
    // A code the reference factory does not know, or an area that cannot be projected, is
    // refused too: the answer would otherwise come in another CRS than the one asked for.
    if (code < 1 || server.CreateSpatialReference(code, reference.Out()) != 0 || !reference || area == nullptr) {
        problems.Add(u"InvalidParameterValue", u"RESPONSECRS");
        return;
    }
    ComPtr<ISpatialReference> areaReference;
    area->get_SpatialReference(areaReference.Out());
    // Without a request CRS the request is refused for it already.
    if (areaReference && FAILED(area->Project(reference.Get())))
        problems.Add(u"InvalidParameterValue", u"RESPONSECRS");
}

bool ParseTime10(WCSBaseServer& server, LONG coverageIndex, std::u16string_view timeText,
                 Problems& problems, ComPtr<IUnknown>* timeSelection, std::u16string* rangeText,
                 ComPtr<IUnknown>* dimensionSelection) {
    if (timeText.empty()) return true;
    ParseTimeParameter(server, timeText, problems, timeSelection->Out());
    if (problems.Any()) return false;
    if (!server.m_mdInfo) return true;
    const std::u16string subset = u"emptyVar[StdTime[" + std::u16string(timeText) + u"]]";
    std::u16string interpolation;
    ComPtr<ILongList> bands = CreateHostObject<ILongList>(CLSID_LongList);
    server.ParseRangeSubset11(coverageIndex, subset, interpolation, bands.Get(), *rangeText,
                              dimensionSelection->Out(), problems.Codes(), problems.Locators());
    return !problems.Any();
}

bool Report10(const Problems& problems, ResponseWriter& output) {
    if (!problems.Any()) return false;
    return WriteExceptionReport10(problems, output);
}

HRESULT RunGetCoverage10(WCSBaseServer& server, CoverageRequest& request, Problems& problems,
                         std::string& contentType) {
    ReadSourceValue(server, request);

    ResponseWriter& output = *request.output;
    const std::uint64_t before = output.Size();
    const HRESULT hr = server.ExecuteGetCoverage10(request);
    if (SUCCEEDED(hr)) {
        contentType = FormatMimeType(request.format);
        return S_OK;
    }
    // Whatever the failed export wrote goes: the answer is one exception report.
    output.Truncate(before);
    problems.Add(u"UnSupportedCombination",
                 request.format + u" does not support the coverage data type.");
    WriteExceptionReport10(problems, output);
    return hr;
}
