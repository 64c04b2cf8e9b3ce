#pragma once
// A small image-service server object with a time description, for the time texts.

#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/services/interfaces.h"
#include "support/time_fakes.h"

namespace docs2 {

using wcstest::TimeDescription;

class TimeImageService
    : public wcstest::TimeAnswering<IServerObject, IImageServer, IImageServiceInfoSource, IImageServiceInfo> {
  public:
    explicit TimeImageService(TimeDescription description) : TimeAnswering(std::move(description)) {}

    HRESULT get_ConfigurationName(BSTR* name) override { return Text(u"image", name); }
    HRESULT get_TypeName(BSTR* name) override { return Text(u"ImageServer", name); }
    HRESULT GetServiceInfo(IImageServiceInfo** info) override {
        AddRef();
        *info = this;
        return S_OK;
    }

  private:
    static HRESULT Text(std::u16string_view text, BSTR* out) {
        *out = SysAllocStringView(text);
        return S_OK;
    }
};

}  // namespace docs2
