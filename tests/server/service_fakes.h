#pragma once
// Small fake host objects for the service-object tests: a server object helper and server
// objects offering one of the output-directory configurations, or an image service.

#include <string>

#include "host/com/com.h"
#include "host/services/interfaces.h"

namespace fakes {

// Counts how often the directories were read.
template <class Config>
class ConfigServerObject : public ComObject<IServerObject, Config> {
  public:
    ConfigServerObject(std::u16string physical, std::u16string virtualUrl)
        : m_physical(std::move(physical)), m_virtual(std::move(virtualUrl)) {}
    HRESULT get_ConfigurationName(BSTR* name) override { return Text(u"test", name); }
    HRESULT get_TypeName(BSTR* name) override { return Text(u"MapServer", name); }
    HRESULT get_PhysicalOutputDirectory(BSTR* path) override {
        ++reads;
        return Text(m_physical, path);
    }
    HRESULT get_VirtualOutputDirectory(BSTR* url) override { return Text(m_virtual, url); }

    int reads = 0;

  private:
    static HRESULT Text(std::u16string_view text, BSTR* out) {
        *out = SysAllocStringView(text);
        return S_OK;
    }
    std::u16string m_physical;
    std::u16string m_virtual;
};

// A server object that offers no configuration interface.
class BareServerObject : public ComObject<IServerObject> {
  public:
    HRESULT get_ConfigurationName(BSTR* name) override { return Empty(name); }
    HRESULT get_TypeName(BSTR* name) override { return Empty(name); }

  private:
    static HRESULT Empty(BSTR* out) {
        *out = nullptr;
        return S_OK;
    }
};

// An image service that may ask for refresh per activation, with the map-service
// configuration so activation reads directories from it.
class ImageServiceObject
    : public ComObject<IServerObject, IImageServer, IImageServiceProperties, IServiceOutputConfig> {
  public:
    ImageServiceObject(bool refresh, std::u16string physical)
        : m_refresh(refresh), m_physical(std::move(physical)) {}
    HRESULT get_ConfigurationName(BSTR* name) override { return Text(u"image", name); }
    HRESULT get_TypeName(BSTR* name) override { return Text(u"ImageServer", name); }
    HRESULT get_RefreshPerActivation(VARIANT_BOOL* refresh) override {
        *refresh = m_refresh ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_PhysicalOutputDirectory(BSTR* path) override {
        ++reads;
        return Text(m_physical, path);
    }
    HRESULT get_VirtualOutputDirectory(BSTR* url) override {
        return Text(u"http://host/output", url);
    }

    int reads = 0;

  private:
    static HRESULT Text(std::u16string_view text, BSTR* out) {
        *out = SysAllocStringView(text);
        return S_OK;
    }
    bool m_refresh;
    std::u16string m_physical;
};

class ServerObjectHelper : public ComObject<IServerObjectHelper> {
  public:
    explicit ServerObjectHelper(IServerObject* serverObject) : m_serverObject(serverObject) {}
    HRESULT get_ServerObject(IServerObject** serverObject) override {
        return m_serverObject.CopyTo(serverObject);
    }

  private:
    ComPtr<IServerObject> m_serverObject;
};

// A stand-in for a catalog raster: only its lifetime matters.
class CountedObject : public ComObject<IUnknown> {
  public:
    explicit CountedObject(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedObject() override { ++*m_destroyed; }

  private:
    int* m_destroyed;
};

}  // namespace fakes
