#include "wcsd/extension_instance.h"

#include <utility>

#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/services/service_objects.h"
#include "wcsd/hresult_text.h"

namespace {

std::string ThreadErrorDescription() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Out()) != S_OK || !info) return {};
    zo::BString description;
    if (FAILED(info->GetDescription(description.Out()))) return {};
    return description.ToUtf8();
}

ComPtr<IPropertySet> MakeProperties(const std::vector<std::pair<std::string, std::string>>& properties) {
    ComPtr<IPropertySet> set;
    if (FAILED(ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, set.OutVoid()))) return {};
    for (const auto& [name, value] : properties) {
        zo::BString key(zo::String::FromUtf8(name).View());
        zo::Variant text(zo::String::FromUtf8(value).View());
        if (FAILED(set->SetProperty(key.Get(), *text.Get()))) return {};
    }
    return set;
}

}  // namespace

ExtensionInstance::ExtensionInstance(ComPtr<IUnknown> object, ComPtr<IServerObject> serverObject,
                                     ComPtr<IServerObjectHelper> helper)
    : m_object(std::move(object)), m_serverObject(std::move(serverObject)), m_helper(std::move(helper)) {}

ExtensionInstance::~ExtensionInstance() { Shutdown(); }

std::unique_ptr<ExtensionInstance> ExtensionInstance::Create(
    const ExtensionModule& module, IServerObject* serverObject,
    const std::vector<std::pair<std::string, std::string>>& properties, std::string* error) {
    ComPtr<IUnknown> object;
    HRESULT hr = module.CreateObject(object.Out());
    if (FAILED(hr) || !object) {
        *error = "the extension object cannot be created (" + HResultText(hr) + ")";
        return nullptr;
    }
    ComPtr<IObjectConstruct> construct = object.As<IObjectConstruct>();
    ComPtr<IServerObjectExtension> extension = object.As<IServerObjectExtension>();
    if (!construct || !extension || !object.As<IObjectActivate>() || !object.As<IWebRequestHandler2>()) {
        *error = "the extension object lacks a host interface";
        return nullptr;
    }
    ComPtr<IPropertySet> configuration = MakeProperties(properties);
    if (!configuration) {
        *error = "the configuration properties cannot be made";
        return nullptr;
    }
    construct->Construct(configuration.Get());
    ComPtr<IServerObjectHelper> helper;
    hr = CreateServerObjectHelper(serverObject, helper.Out());
    if (SUCCEEDED(hr)) hr = extension->Attach(helper.Get());
    if (FAILED(hr)) {
        *error = "the extension object cannot be attached (" + HResultText(hr) + ")";
        return nullptr;
    }
    return std::make_unique<ExtensionInstance>(std::move(object), ComPtr<IServerObject>(serverObject), std::move(helper));
}

WcsAnswer ExtensionInstance::Answer(const WcsCall& call) {
    WcsAnswer answer;
    SetRequestContextUrl(m_serverObject.Get(), call.requestContextUrl);
    ComPtr<IObjectActivate> activate = m_object.As<IObjectActivate>();
    ComPtr<IWebRequestHandler2> handler = m_object.As<IWebRequestHandler2>();
    activate->Activate();
    m_active = true;

    zo::BString contentType;
    zo::BString properties;
    SafeArrayPtr response;
    ULONG reserved = 0;
    SetErrorInfo(0, nullptr);
    answer.result = handler->HandleRequestEx(call.method, call.requestUrl.c_str(), call.queryString.c_str(), u"",
                                             call.body.c_str(), contentType.Out(), &reserved, properties.Out(),
                                             response.Out());
    if (FAILED(answer.result)) answer.errorDescription = ThreadErrorDescription();

    activate->Deactivate();
    m_active = false;

    answer.hasResponse = static_cast<bool>(response);
    answer.bytes = ResponseBytes::Adopt(response.Detach());
    answer.contentType = contentType.ToUtf8();
    answer.properties = properties.ToUtf8();
    return answer;
}

void ExtensionInstance::Shutdown() {
    if (!m_object) return;
    if (m_active) {
        if (auto activate = m_object.As<IObjectActivate>()) activate->Deactivate();
        m_active = false;
    }
    if (auto extension = m_object.As<IServerObjectExtension>()) extension->Detach();
    m_object.Reset();
    m_helper.Reset();
    m_serverObject.Reset();
}
