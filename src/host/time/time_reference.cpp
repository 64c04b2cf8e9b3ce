// The time reference of a service and the service time object that checks requested times
// against it.

#include <optional>

#include "host/core/object_factory.h"
#include "host/time/class_ids.h"
#include "host/time/time_bounds.h"
#include "host/time/time_objects.h"

namespace {

class TimeReference : public ComObject<ITimeReference> {
  public:
    HRESULT put_ValidExtent(ITimeExtent* extent) override {
        if (extent == nullptr) {
            m_valid.reset();
            return S_OK;
        }
        auto bounds = ReadTimeBounds(extent);
        if (!bounds) return E_INVALIDARG;
        m_valid = *bounds;
        return S_OK;
    }
    HRESULT get_ValidExtent(ITimeExtent** extent) override {
        if (extent == nullptr) return E_POINTER;
        *extent = nullptr;
        if (!m_valid) return S_OK;
        ComPtr<ITimeExtent> copy = MakeTimeExtent(m_valid->start, m_valid->end);
        if (!copy) return E_OUTOFMEMORY;
        *extent = copy.Detach();
        return S_OK;
    }
    HRESULT IsOutside(IUnknown* time, VARIANT_BOOL* outside) override {
        if (outside == nullptr) return E_POINTER;
        *outside = VARIANT_FALSE;
        const auto bounds = ReadTimeBounds(time);
        if (!bounds) return E_INVALIDARG;
        const bool isOutside = IsReversed(*bounds) || (m_valid && LiesOutside(*bounds, *m_valid));
        *outside = isOutside ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

  private:
    std::optional<TimeBounds> m_valid;
};

class ServiceTime : public ComObject<IServiceTime> {
  public:
    HRESULT putref_TimeReference(ITimeReference* reference) override {
        m_reference = ComPtr<ITimeReference>(reference);
        return S_OK;
    }
    HRESULT get_TimeReference(ITimeReference** reference) override {
        return m_reference.CopyTo(reference);
    }
    HRESULT put_RequestedTime(IUnknown* time) override {
        m_status = Check(time);
        return S_OK;
    }
    HRESULT get_Status(LONG* status) override {
        if (status == nullptr) return E_POINTER;
        *status = m_status;
        return S_OK;
    }

  private:
    LONG Check(IUnknown* time) const {
        const auto bounds = ReadTimeBounds(time);
        if (!bounds) return kServiceTimeInvalid;
        if (IsReversed(*bounds)) return kServiceTimeOutside;
        if (!m_reference) return kServiceTimeValid;
        VARIANT_BOOL outside = VARIANT_FALSE;
        if (FAILED(m_reference->IsOutside(time, &outside))) return kServiceTimeInvalid;
        return outside ? kServiceTimeOutside : kServiceTimeValid;
    }

    ComPtr<ITimeReference> m_reference;
    LONG m_status = kServiceTimeValid;
};

const HostClassRegistrar g_referenceClass(CLSID_TimeReference, CreateTimeReference);
const HostClassRegistrar g_serviceTimeClass(CLSID_ServiceTime, CreateServiceTime);

}  // namespace

HRESULT CreateTimeReference(REFIID riid, void** object) {
    return CreateComObjectFor<TimeReference>(riid, object);
}
HRESULT CreateServiceTime(REFIID riid, void** object) {
    return CreateComObjectFor<ServiceTime>(riid, object);
}
