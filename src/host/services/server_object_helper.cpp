/*
 * Provides the helper object through which an extension reaches its server object, and the
 * function that stores the request's URL in that object's environment.
 */
#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "host/services/service_objects.h"

namespace {

class ServerObjectHelper : public ComObject<IServerObjectHelper> {
public:
    explicit ServerObjectHelper(IServerObject* serverObject) : m_serverObject(serverObject) {}

    HRESULT get_ServerObject(IServerObject** serverObject) override {
        if (serverObject == nullptr) return E_POINTER;
        return m_serverObject.CopyTo(serverObject);
    }

private:
    // An owning pointer, so the server object lives at least as long as the helper.
    ComPtr<IServerObject> m_serverObject;
};

}  // namespace

HRESULT CreateServerObjectHelper(IServerObject* serverObject, IServerObjectHelper** helper) {
    if (helper == nullptr) return E_POINTER;
    *helper = nullptr;
    if (serverObject == nullptr) return E_INVALIDARG;
    auto created = MakeComInterface<IServerObjectHelper, ServerObjectHelper>(serverObject);
    if (!created) return E_OUTOFMEMORY;
    *helper = created.Detach();
    return S_OK;
}

HRESULT SetRequestContextUrl(IServerObject* serverObject, std::u16string_view url) {
    if (serverObject == nullptr) return E_POINTER;
    ComPtr<IServerEnvironment> environment;
    // The environment is reached through COM, so this works for whichever server object answers
    // IServerEnvironment.
    HRESULT hr = serverObject->QueryInterface(IServerEnvironment::Iid, environment.OutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IPropertySet> properties;
    hr = environment->get_Properties(properties.Out());
    if (FAILED(hr)) return hr;
    zo::BString name(kRequestContextUrlProperty);
    if (url.empty()) {
        // The result is ignored, so clearing a URL that was never set also succeeds.
        properties->RemoveProperty(name.Get());
        return S_OK;
    }
    zo::Variant value(url);
    // The value was made from a non-empty text, so a variant that holds no text is reported as a
    // failed allocation.
    if (!value.IsText()) return E_OUTOFMEMORY;
    return properties->SetProperty(name.Get(), *value.Get());
}
