#include "wcsd/extension_module.h"

#include <dlfcn.h>

#include <utility>

#include "host/com/utf.h"
#include "host/core/class_registry.h"
#include "host/core/registry.h"
#include "wcsd/wcsd_log.h"

#ifndef WCSD_MODULE_PATH
#define WCSD_MODULE_PATH "libwcsserver.so"
#endif

namespace {

struct ModuleHandle {
    void* handle = nullptr;
    ~ModuleHandle() {
        if (handle) dlclose(handle);
    }
    void* Release() { return std::exchange(handle, nullptr); }
};

std::string LastDlError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// Registers the module wcsd was built with.
HRESULT RegisterBuiltModule(std::string* error) {
    ModuleHandle module{dlopen(WCSD_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)};
    if (!module.handle) {
        *error = "cannot load " + std::string(WCSD_MODULE_PATH) + ": " + LastDlError();
        return E_FAIL;
    }
    auto registerServer = reinterpret_cast<DllRegisterFn>(dlsym(module.handle, "tolvDllRegisterServer"));
    if (!registerServer) {
        *error = std::string(WCSD_MODULE_PATH) + " has no tolvDllRegisterServer";
        return E_FAIL;
    }
    HRESULT hr = registerServer();
    if (FAILED(hr))
        *error = std::string(WCSD_MODULE_PATH) + ": registration failed";
    else
        WcsdLog(kLogLevelInfo, "registered the extension module " + std::string(WCSD_MODULE_PATH));
    return hr;
}

}  // namespace

ExtensionModule::ExtensionModule(void* handle, std::string path, const CLSID& clsid)
    : m_handle(handle), m_path(std::move(path)), m_clsid(clsid) {
    m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
    m_canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(m_handle, "DllCanUnloadNow"));
}

ExtensionModule::~ExtensionModule() {
    if (m_canUnloadNow && m_canUnloadNow() != S_OK) {
        WcsdLog(kLogLevelWarning, "the extension module still has live objects and stays loaded");
        return;
    }
    dlclose(m_handle);
}

std::unique_ptr<ExtensionModule> ExtensionModule::Load(const std::u16string& progId, std::string* error) {
    const std::string name = Utf16ToUtf8(progId);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (hr == CO_E_CLASSSTRING) {
        if (FAILED(RegisterBuiltModule(error))) return nullptr;
        hr = CLSIDFromProgID(progId.c_str(), &clsid);
    }
    if (FAILED(hr)) {
        *error = name + " is not registered (registry " + GetRegistryPath().string() + ")";
        return nullptr;
    }
    std::string path;
    if (FAILED(GetInprocServerPath(clsid, &path))) {
        *error = name + " has no module registered";
        return nullptr;
    }
    ModuleHandle module{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!module.handle && path != WCSD_MODULE_PATH) {
        // A registration left by another build: register the module of this build instead.
        WcsdLog(kLogLevelWarning, "the registered module " + path + " cannot be loaded: " + LastDlError());
        if (FAILED(RegisterBuiltModule(error)) || FAILED(CLSIDFromProgID(progId.c_str(), &clsid)) ||
            FAILED(GetInprocServerPath(clsid, &path))) {
            if (error->empty()) *error = name + " cannot be registered";
            return nullptr;
        }
        module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!module.handle) {
        *error = "cannot load " + path + ": " + LastDlError();
        return nullptr;
    }
    WcsdLog(kLogLevelInfo, "loaded the extension module " + path + " of " + name);
    auto loaded = std::make_unique<ExtensionModule>(module.Release(), path, clsid);
    if (!loaded->m_getClassObject || !loaded->m_canUnloadNow) {
        *error = path + " does not export DllGetClassObject and DllCanUnloadNow";
        return nullptr;
    }
    return loaded;
}

HRESULT ExtensionModule::CreateObject(IUnknown** object) const {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = m_getClassObject(m_clsid, IClassFactory::Iid, factory.OutVoid());
    if (FAILED(hr)) return hr;
    if (!factory) return E_FAIL;
    return factory->CreateInstance(nullptr, IUnknown::Iid, reinterpret_cast<void**>(object));
}
