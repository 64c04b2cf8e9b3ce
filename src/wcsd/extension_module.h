#pragma once
// The extension module, loaded the way a COM host loads an in-process server: the ProgID is
// looked up in the registry, the module named under InprocServer32 is loaded and asked for the
// class factory. When the ProgID is not registered yet, the module wcsd was built with
// registers itself first, as a setup program would.

#include <memory>
#include <string>

#include "host/com/com.h"
#include "host/core/server_interfaces.h"

class ExtensionModule {
public:
    ExtensionModule(const ExtensionModule&) = delete;
    ExtensionModule& operator=(const ExtensionModule&) = delete;
    // Asks DllCanUnloadNow and unloads the module only when it agrees.
    ~ExtensionModule();

    // The module of progId; null with *error set when it cannot be found or loaded.
    static std::unique_ptr<ExtensionModule> Load(const std::u16string& progId, std::string* error);

    const CLSID& ClassId() const { return m_clsid; }
    const std::string& Path() const { return m_path; }
    // A new object of the class, as IUnknown.
    HRESULT CreateObject(IUnknown** object) const;

    // Takes over a loaded module (use Load).
    ExtensionModule(void* handle, std::string path, const CLSID& clsid);

private:

    void* m_handle;
    std::string m_path;
    CLSID m_clsid;
    DllGetClassObjectFn m_getClassObject = nullptr;
    DllCanUnloadNowFn m_canUnloadNow = nullptr;
};
