/*
 * Implements the interfaces common to the host's server objects, so that a concrete service adds
 * only those of its kind through KindInterfaces. The names and output directories are fixed at
 * construction. The environment's properties and the service key can change afterwards, and this
 * class does no locking around them.
 */
#pragma once
// What every server object of the host has: its names, its output directories and the
// environment of the request it is answering.

#include <string>
#include <string_view>

#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "host/services/service_definitions.h"

// OutputConfig is the configuration interface the service offers its output directories
// through (the kind of configuration its host service has).
template <class OutputConfig, class... KindInterfaces>
class ServerObjectBaseOf
    : public ComObject<IServerObject, OutputConfig, IServerEnvironment, IServiceIdentity, KindInterfaces...> {
public:
    ServerObjectBaseOf(std::u16string_view configurationName, std::u16string_view typeName,
                     const OutputDirectories& output)
        : m_configurationName(configurationName), m_typeName(typeName), m_output(output) {
        // The result is not checked here; without a property set, get_Properties returns
        // E_OUTOFMEMORY.
        ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, m_environment.OutVoid());
    }

    // --- IServerObject
    HRESULT get_ConfigurationName(BSTR* name) override { return CopyText(m_configurationName, name); }
    HRESULT get_TypeName(BSTR* name) override { return CopyText(m_typeName, name); }

    // --- the output configuration
    HRESULT get_PhysicalOutputDirectory(BSTR* path) override { return CopyText(m_output.physical, path); }
    HRESULT get_VirtualOutputDirectory(BSTR* url) override {
        return CopyText(m_output.virtualDirectory, url);
    }

    // --- IServiceIdentity
    HRESULT get_ServiceKey(IUnknown** key) override {
        if (key == nullptr) return E_POINTER;
        *key = nullptr;
        // A missing key is S_FALSE with null, so callers must check the pointer as well as the
        // result.
        if (!m_serviceKey) return S_FALSE;
        return m_serviceKey.CopyTo(key);
    }
    HRESULT putref_ServiceKey(IUnknown* key) override {
        // Replaces any earlier key; passing null clears it.
        m_serviceKey = ComPtr<IUnknown>(key);
        return S_OK;
    }

    // --- IServerEnvironment
    HRESULT get_Properties(IPropertySet** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = nullptr;
        if (!m_environment) return E_OUTOFMEMORY;
        // Hands out the held property set itself. SetRequestContextUrl relies on this: what it
        // writes is seen by whoever asks for the properties later.
        return m_environment.CopyTo(properties);
    }

private:
    // Each call allocates a new BSTR, which the caller frees.
    static HRESULT CopyText(std::u16string_view text, BSTR* out) {
        if (out == nullptr) return E_POINTER;
        *out = SysAllocStringView(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // Own copies, since the constructor receives only views of the texts.
    std::u16string m_configurationName;
    std::u16string m_typeName;
    OutputDirectories m_output;
    ComPtr<IPropertySet> m_environment;
    ComPtr<IUnknown> m_serviceKey;
};

// The usual base, for services that offer their output directories through IServiceOutputConfig.
template <class... KindInterfaces>
using ServerObjectBase = ServerObjectBaseOf<IServiceOutputConfig, KindInterfaces...>;
