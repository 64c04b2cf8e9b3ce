#pragma once
// A small image-service server object with a time description, for the time texts.

#include <string>

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "util/host_object.h"

namespace docs2 {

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

class TimeImageService
    : public ComObject<IServerObject, IImageServer, IImageServiceInfoSource, IImageServiceInfo> {
  public:
    explicit TimeImageService(TimeDescription description)
        : m_description(std::move(description)) {}

    HRESULT get_ConfigurationName(BSTR* name) override { return Text(u"image", name); }
    HRESULT get_TypeName(BSTR* name) override { return Text(u"ImageServer", name); }
    HRESULT GetServiceInfo(IImageServiceInfo** info) override {
        AddRef();
        *info = this;
        return S_OK;
    }
    HRESULT get_HasTime(VARIANT_BOOL* hasTime) override {
        *hasTime = m_description.hasTime ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_TimeExtent(ITimeExtent** extent) override {
        *extent = nullptr;
        if (!m_description.hasExtent) return S_OK;
        ComPtr<ITimeExtent> made = CreateHostObject<ITimeExtent>(CLSID_TimeExtent);
        ComPtr<ITime> start = TimeOf(m_description.start);
        ComPtr<ITime> end = m_description.hasEnd ? TimeOf(m_description.end) : ComPtr<ITime>();
        made->SetExtent(start.Get(), end.Get());
        *extent = made.Detach();
        return S_OK;
    }
    HRESULT get_TimeInterval(double* interval) override {
        *interval = m_description.interval;
        return S_OK;
    }
    HRESULT get_TimeIntervalUnits(LONG* units) override {
        *units = m_description.unitCode;
        return S_OK;
    }
    HRESULT get_TimeValueFormat(BSTR* pattern) override {
        return Text(m_description.pattern, pattern);
    }

  private:
    static ComPtr<ITime> TimeOf(DATE date) {
        ComPtr<ITime> time = CreateHostObject<ITime>(CLSID_Time);
        time->put_OleDate(date);
        return time;
    }
    static HRESULT Text(std::u16string_view text, BSTR* out) {
        *out = SysAllocStringView(text);
        return S_OK;
    }
    TimeDescription m_description;
};

}  // namespace docs2
