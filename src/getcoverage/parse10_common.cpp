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

ProblemLists::ProblemLists()
    : codes(CreateHostObject<IStringList>(CLSID_StringList)),
      locators(CreateHostObject<IStringList>(CLSID_StringList)) {}

ComPtr<ISpatialReference> ResolveRequestCrs10(WCSBaseServer& server, std::u16string_view crs,
                                              IStringList* codes, IStringList* locators) {
    if (crs.empty()) {
        AddProblem(codes, locators, u"MissingParameterValue", u"CRS");
        return {};
    }
    const LONG code = WCSBaseServer::ParseCrsCode(crs, kEpsgPrefix, static_cast<LONG>(kEpsgPrefix.size()));
    ComPtr<ISpatialReference> reference;
    if (server.CreateSpatialReference(code, reference.Out()) != 0 || !reference) {
        AddProblem(codes, locators, u"InvalidParameterValue", u"CRS");
        return {};
    }
    return reference;
}

std::u16string ResolveFormat10(WCSBaseServer& server, LONG coverageIndex, std::u16string_view format,
                               IStringList* codes, IStringList* locators) {
    std::u16string exportFormat;
    if (format.empty())
        AddProblem(codes, locators, u"MissingParameterValue", u"FORMAT");
    else
        ValidateFormat(format, CoveragePixelType(server, coverageIndex), codes, locators, exportFormat);
    server.m_requestFormat.Assign(exportFormat);
    return exportFormat;
}

void ApplyResponseCrs10(WCSBaseServer& server, std::u16string_view responseCrs,
                        std::u16string_view crs, IEnvelope* area, IStringList* codes,
                        IStringList* locators) {
    if (responseCrs.empty() || EqualsIgnoreAsciiCase(responseCrs, crs)) return;
    const LONG code =
        WCSBaseServer::ParseCrsCode(responseCrs, kEpsgPrefix, static_cast<LONG>(kEpsgPrefix.size()));
    ComPtr<ISpatialReference> reference;
    // A code the reference factory does not know, or an area that cannot be projected, is
    // refused too: the answer would otherwise come in another CRS than the one asked for.
    if (code < 1 || server.CreateSpatialReference(code, reference.Out()) != 0 || !reference || area == nullptr) {
        AddProblem(codes, locators, u"InvalidParameterValue", u"RESPONSECRS");
        return;
    }
    ComPtr<ISpatialReference> areaReference;
    area->get_SpatialReference(areaReference.Out());
    // Without a request CRS the request is refused for it already.
    if (areaReference && FAILED(area->Project(reference.Get())))
        AddProblem(codes, locators, u"InvalidParameterValue", u"RESPONSECRS");
}

bool ParseTime10(WCSBaseServer& server, LONG coverageIndex, std::u16string_view timeText,
                 IStringList* codes, IStringList* locators, ComPtr<IUnknown>* timeSelection,
                 std::u16string* rangeText, ComPtr<IUnknown>* dimensionSelection) {
    if (timeText.empty()) return true;
    ParseTimeParameter(server, timeText, codes, locators, timeSelection->Out());
    if (HasEntries(codes)) return false;
    if (!server.m_mdInfo) return true;
    const std::u16string subset = u"emptyVar[StdTime[" + std::u16string(timeText) + u"]]";
    std::u16string interpolation;
    ComPtr<ILongList> bands = CreateHostObject<ILongList>(CLSID_LongList);
    server.ParseRangeSubset11(coverageIndex, subset, interpolation, bands.Get(), *rangeText,
                              dimensionSelection->Out(), codes, locators);
    return !HasEntries(codes);
}

bool Report10(IStringList* codes, IStringList* locators, ResponseWriter& output) {
    if (!HasEntries(codes)) return false;
    return WriteExceptionReport10(codes, locators, output);
}

HRESULT RunGetCoverage10(WCSBaseServer& server, CoverageRequest& request, IStringList* codes,
                         IStringList* locators, std::string& contentType) {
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
    AddProblem(codes, locators, u"UnSupportedCombination",
               request.format + u" does not support the coverage data type.");
    WriteExceptionReport10(codes, locators, output);
    return hr;
}

RequestTiming10::RequestTiming10(WCSBaseServer& server) : m_server(server) {
    if (m_server.m_requestTimer) m_server.m_requestTimer->StartTiming(&m_cookie);
}

RequestTiming10::~RequestTiming10() {
    if (m_server.m_requestTimer) m_server.m_requestTimer->EndTiming(m_cookie);
}

void RequestTiming10::LogParsed(LONG codeOffset, std::uint32_t messageId) {
    double elapsed = -1;
    if (m_server.m_requestTimer) m_server.m_requestTimer->get_Elapsed(m_cookie, &elapsed);
    LogGetCoverage(m_server, kGetCoverageProgressLevel, codeOffset, MessageText(messageId), elapsed);
}
