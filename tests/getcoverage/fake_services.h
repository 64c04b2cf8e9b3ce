/*
 * Acts as a service object whose time is fixed, so that time checks can run without a real
 * service. The constructor builds the whole time description once, and the getters then answer
 * from it. Instances differ only in the support flag, which lets a test compare a service with
 * time to one without.
 */
#pragma once
// Small stand-ins for the host services the GetCoverage checks ask: a service with time.

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "util/host_object.h"

namespace gctest {

// A service whose data carries time from 2010-01-01 to 2010-12-31.
class TimeService final : public ComObject<IServerObject, ITimeAwareService> {
public:
    explicit TimeService(bool supported) : m_supported(supported) {
        // The chain is built from the inside out: two dates make the valid extent, the extent goes
        // into the time reference, and the reference into the service time handed out later.
        m_time = CreateHostObject<IServiceTime>(CLSID_ServiceTime);
        ComPtr<ITime> start = CreateHostObject<ITime>(CLSID_Time), end = CreateHostObject<ITime>(CLSID_Time);
        zo::BString a(u"2010-01-01"), b(u"2010-12-31");
        start->ParseTimeText(a.Get(), kTimeTextDate);
        end->ParseTimeText(b.Get(), kTimeTextDate);
        ComPtr<ITimeExtent> valid = CreateHostObject<ITimeExtent>(CLSID_TimeExtent);
        valid->SetExtent(start.Get(), end.Get());
        ComPtr<ITimeReference> reference = CreateHostObject<ITimeReference>(CLSID_TimeReference);
        reference->put_ValidExtent(valid.Get());
        m_time->putref_TimeReference(reference.Get());
    }
    HRESULT get_ConfigurationName(BSTR* name) override { return zo::BString(u"svc").CopyTo(name); }
    HRESULT get_TypeName(BSTR* name) override { return zo::BString(u"ImageServer").CopyTo(name); }
    // The service time exists even when this answers false, so a caller has to go by this flag and
    // not by whether get_ServiceTime delivers something.
    HRESULT get_SupportsTime(VARIANT_BOOL* supported) override {
        *supported = m_supported ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ServiceTime(IServiceTime** time) override { return m_time.CopyTo(time); }

private:
    bool m_supported;
    ComPtr<IServiceTime> m_time;
};

}  // namespace gctest
