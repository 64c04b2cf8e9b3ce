// The time parameter of a GetCoverage request, checked against the service's time reference.
#include "getcoverage/coverage_request.h"
#include "getcoverage/request_time.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "protocol/parameter_checks.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

ComPtr<ITime> ParseTimeValue(const std::u16string& text) {
    ComPtr<ITime> time = CreateHostObject<ITime>(CLSID_Time);
    if (!time) return {};
    BSTR bstr = SysAllocStringView(text);
    const HRESULT hr = time->ParseTimeText(bstr, TimeFormatCode(text));
    SysFreeString(bstr);
    return SUCCEEDED(hr) ? time : ComPtr<ITime>();
}

ComPtr<IUnknown> BuildTimeSelection(const TimeParameterParts& parts) {
    ComPtr<ITime> start = ParseTimeValue(parts.start);
    if (!start) return {};
    if (parts.end) {
        ComPtr<ITime> end = ParseTimeValue(*parts.end);
        ComPtr<ITimeExtent> extent = CreateHostObject<ITimeExtent>(CLSID_TimeExtent);
        if (!end || !extent || FAILED(extent->SetExtent(start.Get(), end.Get()))) return {};
        return extent.As<IUnknown>();
    }
    ComPtr<ITimeInstant> instant = CreateHostObject<ITimeInstant>(CLSID_TimeInstant);
    if (!instant || FAILED(instant->put_Time(start.Get()))) return {};
    return instant.As<IUnknown>();
}

}  // namespace

void ParseTimeParameter(WCSBaseServer& server, std::u16string_view timeText, Problems& problems,
                        IUnknown** timeObject) {
    if (timeObject == nullptr) return;
    *timeObject = nullptr;
    if (timeText.size() < 2) return;

    ComPtr<ITimeAwareService> service = server.m_serverObject.As<ITimeAwareService>();
    VARIANT_BOOL supported = VARIANT_FALSE;
    if (!service || FAILED(service->get_SupportsTime(&supported)) || supported == VARIANT_FALSE)
        return;
    ComPtr<IServiceTime> serviceTime;
    service->get_ServiceTime(serviceTime.Out());

    const auto parts = SplitTimeParameter(timeText);
    ComPtr<IUnknown> selection = parts ? BuildTimeSelection(*parts) : ComPtr<IUnknown>();
    LONG status = 0;
    if (selection && serviceTime) {
        serviceTime->put_RequestedTime(selection.Get());
        serviceTime->get_Status(&status);
    }
    if (!selection || status != 0) {
        problems.Add(u"InvalidParameterValue", u"Time");
        return;
    }
    *timeObject = selection.Detach();
}
