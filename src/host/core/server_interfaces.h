#pragma once
// Interfaces between the host server and a server object extension: the ones the extension
// implements (attach, construct, activate, log support, web requests) and its own IWCSServer.

#include "host/com/com.h"
#include "host/core/interfaces.h"

struct IServerObjectHelper;

struct IServerObjectExtension : IUnknown {
    static constexpr GUID Iid = {0xF2118067, 0xEF4A, 0x4F32, {0x96, 0xDC, 0xB4, 0x39, 0x0D, 0xB0, 0xA7, 0x01}};
    virtual HRESULT Attach(IServerObjectHelper* helper) = 0;
    virtual HRESULT Detach() = 0;
};

struct IObjectConstruct : IUnknown {
    static constexpr GUID Iid = {0xA793C9FC, 0x451D, 0x480A, {0xBB, 0xE4, 0xEE, 0x25, 0xCA, 0x40, 0x9A, 0x23}};
    virtual HRESULT Construct(IPropertySet* properties) = 0;
};

struct IObjectActivate : IUnknown {
    static constexpr GUID Iid = {0x8D625CE9, 0x0F0C, 0x43FC, {0xA9, 0x5F, 0x1B, 0x83, 0x2D, 0xCD, 0xC9, 0x28}};
    virtual HRESULT Activate() = 0;
    virtual HRESULT Deactivate() = 0;
};

struct ILogSupport : IUnknown {
    static constexpr GUID Iid = {0x8B3C7D44, 0xFA68, 0x45C4, {0xAB, 0x5D, 0x57, 0x3F, 0x3D, 0xD0, 0xD2, 0xAF}};
    virtual HRESULT InitLogging(ILog* log) = 0;
};

// method: 0 a request with a body, 1 a query-string request.
struct IWebRequestHandler : IUnknown {
    static constexpr GUID Iid = {0x859CDEBB, 0x1EC7, 0x4E5B, {0x9D, 0x8A, 0x18, 0x1D, 0x38, 0xE5, 0x4D, 0x7F}};
    virtual HRESULT HandleRequest(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString,
                                  LPCOLESTR capabilities, LPCOLESTR body, BSTR* contentType,
                                  ULONG* reserved, SAFEARRAY** response) = 0;
};

struct IWebRequestHandler2 : IWebRequestHandler {
    using Parent = IWebRequestHandler;
    static constexpr GUID Iid = {0xBE05FDF2, 0x8748, 0x4387, {0x9A, 0x84, 0x8D, 0x28, 0x90, 0xDB, 0x61, 0x23}};
    virtual HRESULT HandleRequestEx(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString,
                                    LPCOLESTR capabilities, LPCOLESTR body, BSTR* contentType,
                                    ULONG* reserved, BSTR* responseProperties,
                                    SAFEARRAY** response) = 0;
};

struct IClassID : IUnknown {
    static constexpr GUID Iid = {0x4F66A561, 0x7251, 0x4790, {0xB8, 0xDF, 0xD6, 0x1F, 0xD8, 0x00, 0x73, 0xCD}};
    virtual HRESULT GetCLSID(CLSID* clsid) = 0;
    virtual HRESULT GetProgID(BSTR* progId) = 0;
};

struct IClassFactory : IUnknown {
    static constexpr GUID Iid = {0x86255ABA, 0xDE99, 0x460A, {0x9D, 0x87, 0xBE, 0x1D, 0xCD, 0xD0, 0xB6, 0x5C}};
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;
};

// The extension's own interface.
struct IWCSServer : IUnknown {
    static constexpr GUID Iid = {0x20B414EA, 0xAFE8, 0x48C7, {0x9A, 0x3D, 0xDF, 0x9B, 0xC2, 0xC6, 0x03, 0x6B}};
    virtual HRESULT GetData(LPCOLESTR request, BSTR* contentType, SAFEARRAY** response) = 0;
    virtual HRESULT SetProperty(BSTR name, LPCOLESTR value) = 0;
};

// Module entry points (C linkage, exported by the extension module).
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterFn = HRESULT (*)();
}
