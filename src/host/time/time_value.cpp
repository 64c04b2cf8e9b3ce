#include <new>

#include "host/core/object_factory.h"
#include "host/time/class_ids.h"
#include "host/time/ole_date.h"
#include "host/time/time_objects.h"
#include "host/time/time_text.h"

namespace {

class TimeValue : public ComObject<ITime> {
  public:
    HRESULT put_OleDate(DATE date) override {
        if (!IsValidOleDate(date)) return E_INVALIDARG;
        m_date = date;
        return S_OK;
    }
    HRESULT get_OleDate(DATE* date) override {
        if (date == nullptr) return E_POINTER;
        *date = m_date;
        return S_OK;
    }
    HRESULT ParseTimeText(BSTR text, LONG shape) override {
        const auto parsed = ::ParseTimeText(BstrView(text), shape);
        if (!parsed) return E_INVALIDARG;
        m_date = *parsed;
        return S_OK;
    }
    HRESULT QueryTimeString(BSTR pattern, BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        try {
            const auto formatted = FormatTime(m_date, BstrView(pattern));
            if (!formatted) return E_FAIL;
            *text = SysAllocStringView(*formatted);
            return *text ? S_OK : E_OUTOFMEMORY;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT Compare(ITime* other, LONG* order) override {
        if (other == nullptr || order == nullptr) return E_POINTER;
        DATE otherDate = 0.0;
        const HRESULT hr = other->get_OleDate(&otherDate);
        if (FAILED(hr)) return hr;
        const double mine = LinearDays(m_date);
        const double theirs = LinearDays(otherDate);
        *order = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
        return S_OK;
    }

  private:
    DATE m_date = 0.0;  // 1899-12-30 00:00 until set
};

const HostClassRegistrar g_timeClass(CLSID_Time, CreateTime);

}  // namespace

HRESULT CreateTime(REFIID riid, void** object) {
    return CreateComObjectFor<TimeValue>(riid, object);
}

ComPtr<ITime> MakeTime(DATE date) {
    ComPtr<ITime> time = MakeComInterface<ITime, TimeValue>();
    if (time && FAILED(time->put_OleDate(date))) return {};
    return time;
}
