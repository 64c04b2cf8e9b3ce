#pragma once
// The time answers of an image service's information, for the fakes that describe a service
// with or without time.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "host/services/image_interfaces.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "util/host_object.h"

namespace wcstest {

struct TimeDescription {
    bool hasTime = true;
    bool hasExtent = true;
    bool hasEnd = true;
    DATE start = 41699.5;  // 2014-03-01T12:00:00Z
    DATE end = 41730.0;    // 2014-04-01T00:00:00Z
    double interval = 1;
    LONG unitCode = 5;
    std::u16string pattern;
};

// A COM object of the interfaces whose IImageServiceInfo answers the time of the description;
// without one, the service has no time.
template <class... Interfaces>
class TimeAnswering : public ComObject<Interfaces...> {
  public:
    explicit TimeAnswering(std::optional<TimeDescription> time = std::nullopt)
        : m_time(std::move(time)) {}

    HRESULT get_HasTime(VARIANT_BOOL* hasTime) override {
        *hasTime = m_time && m_time->hasTime ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_TimeExtent(ITimeExtent** extent) override {
        *extent = nullptr;
        if (!m_time || !m_time->hasExtent) return S_OK;
        ComPtr<ITimeExtent> made = CreateHostObject<ITimeExtent>(CLSID_TimeExtent);
        ComPtr<ITime> start = TimeOf(m_time->start);
        ComPtr<ITime> end = m_time->hasEnd ? TimeOf(m_time->end) : ComPtr<ITime>();
        made->SetExtent(start.Get(), end.Get());
        *extent = made.Detach();
        return S_OK;
    }
    HRESULT get_TimeInterval(double* interval) override {
        *interval = m_time ? m_time->interval : 0;
        return S_OK;
    }
    HRESULT get_TimeIntervalUnits(LONG* units) override {
        *units = m_time ? m_time->unitCode : 0;
        return S_OK;
    }
    HRESULT get_TimeValueFormat(BSTR* pattern) override {
        *pattern = SysAllocStringView(m_time ? std::u16string_view(m_time->pattern)
                                             : std::u16string_view());
        return S_OK;
    }

  protected:
    std::optional<TimeDescription> m_time;

  private:
    static ComPtr<ITime> TimeOf(DATE date) {
        ComPtr<ITime> time = CreateHostObject<ITime>(CLSID_Time);
        time->put_OleDate(date);
        return time;
    }
};

}  // namespace wcstest
