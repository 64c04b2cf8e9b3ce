// Time instants and extents: holders of their own copies of the dates they were given.

#include <optional>

#include "host/core/object_factory.h"
#include "host/time/class_ids.h"
#include "host/time/time_objects.h"

namespace {

HRESULT ReadDate(ITime* time, std::optional<DATE>& date) {
    if (time == nullptr) {
        date.reset();
        return S_OK;
    }
    DATE value = 0.0;
    const HRESULT hr = time->get_OleDate(&value);
    if (FAILED(hr)) return hr;
    date = value;
    return S_OK;
}

HRESULT HandOut(const std::optional<DATE>& date, ITime** time) {
    if (time == nullptr) return E_POINTER;
    *time = nullptr;
    if (!date) return S_OK;
    ComPtr<ITime> made = MakeTime(*date);
    if (!made) return E_OUTOFMEMORY;
    *time = made.Detach();
    return S_OK;
}

class TimeInstant : public ComObject<ITimeInstant> {
  public:
    HRESULT put_Time(ITime* time) override {
        if (time == nullptr) return E_POINTER;
        return ReadDate(time, m_date);
    }
    HRESULT get_Time(ITime** time) override {
        if (time != nullptr && !m_date) {
            *time = nullptr;
            return E_FAIL;
        }
        return HandOut(m_date, time);
    }

  private:
    std::optional<DATE> m_date;
};

class TimeExtent : public ComObject<ITimeExtent> {
  public:
    HRESULT SetExtent(ITime* start, ITime* end) override {
        std::optional<DATE> newStart;
        std::optional<DATE> newEnd;
        HRESULT hr = ReadDate(start, newStart);
        if (SUCCEEDED(hr)) hr = ReadDate(end, newEnd);
        if (FAILED(hr)) return hr;
        m_start = newStart;
        m_end = newEnd;
        return S_OK;
    }
    HRESULT get_StartTime(ITime** time) override { return HandOut(m_start, time); }
    HRESULT get_EndTime(ITime** time) override { return HandOut(m_end, time); }

    void Assign(std::optional<DATE> start, std::optional<DATE> end) {
        m_start = start;
        m_end = end;
    }

  private:
    std::optional<DATE> m_start;
    std::optional<DATE> m_end;
};

const HostClassRegistrar g_instantClass(CLSID_TimeInstant, CreateTimeInstant);
const HostClassRegistrar g_extentClass(CLSID_TimeExtent, CreateTimeExtent);

}  // namespace

HRESULT CreateTimeInstant(REFIID riid, void** object) {
    return CreateComObjectFor<TimeInstant>(riid, object);
}
HRESULT CreateTimeExtent(REFIID riid, void** object) {
    return CreateComObjectFor<TimeExtent>(riid, object);
}

ComPtr<ITimeExtent> MakeTimeExtent(std::optional<DATE> start, std::optional<DATE> end) {
    ComPtr<TimeExtent> extent = MakeComObject<TimeExtent>();
    if (!extent) return {};
    extent->Assign(start, end);
    return ComPtr<ITimeExtent>(extent.Get());
}
