// The module's exported entry points (C linkage), and its load and unload. No C++ exception
// leaves them.

#include "host/com/com_guard.h"
#include "host/core/server_interfaces.h"
#include "module/class_table.h"
#include "util/message_texts.h"
#include "server/module_objects.h"
#include "module/registration.h"
#include "util/lazy_bstr.h"

namespace {

// Module load: the localized messages, when installed, and the class factories.
__attribute__((constructor)) void ModuleLoad() {
    LoadLocalizedMessages(ModuleFile());
    CreateClassFactories();
}

__attribute__((destructor)) void ModuleUnload() {
    UnloadLocalizedMessages();
    ReleaseClassFactories();
    FreeLazyBstrs();
}

}  // namespace

#define WCS_EXPORT extern "C" __attribute__((visibility("default")))

WCS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return GuardComCall([&]() -> HRESULT {
        const ClassEntry* entry = FindClass(clsid);
        if (entry == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
        if (entry->factory == nullptr) return E_OUTOFMEMORY;
        return entry->factory->QueryInterface(riid, object);
    });
}

WCS_EXPORT HRESULT DllCanUnloadNow() {
    return GuardComCall([] {
        FindClass(GUID_NULL);  // the class lookup is prepared once, as for DllGetClassObject
        return ModuleObjectCount() > 0 ? S_FALSE : S_OK;
    });
}

// Registration is done by the two functions below only.
WCS_EXPORT HRESULT DllRegisterServer() {
    return S_OK;
}
WCS_EXPORT HRESULT DllUnregisterServer() {
    return S_OK;
}

WCS_EXPORT HRESULT tolvDllRegisterServer() {
    return GuardComCall([] { return RegisterClasses(ModuleFile()); });
}

WCS_EXPORT HRESULT tolvDllUnregisterServer() {
    return GuardComCall([] { return UnregisterClasses(); });
}
