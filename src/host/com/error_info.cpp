#include "host/com/error_info.h"

#include "host/com/com_object.h"

namespace {

class ErrorInfoObject final : public ComObject<IErrorInfo, ICreateErrorInfo> {
public:
    ~ErrorInfoObject() override {
        SysFreeString(m_source);
        SysFreeString(m_description);
        SysFreeString(m_helpFile);
    }
    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_POINTER;
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return CopyOut(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return CopyOut(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return CopyOut(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_POINTER;
        *helpContext = m_helpContext;
        return S_OK;
    }
    HRESULT SetGUID(REFGUID guid) override {
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPCOLESTR source) override { return SysReAllocString(&m_source, source) ? S_OK : E_OUTOFMEMORY; }
    HRESULT SetDescription(LPCOLESTR description) override {
        return SysReAllocString(&m_description, description) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT SetHelpFile(LPCOLESTR helpFile) override {
        return SysReAllocString(&m_helpFile, helpFile) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT SetHelpContext(DWORD helpContext) override {
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    static HRESULT CopyOut(BSTR value, BSTR* out) {
        if (!out) return E_POINTER;
        *out = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
        return (value && !*out) ? E_OUTOFMEMORY : S_OK;
    }
    GUID m_guid = GUID_NULL;
    BSTR m_source = nullptr;
    BSTR m_description = nullptr;
    BSTR m_helpFile = nullptr;
    DWORD m_helpContext = 0;
};

// The thread's error information; released when the thread ends.
thread_local ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** created) {
    if (created == nullptr) return E_POINTER;
    *created = nullptr;
    auto object = MakeComInterface<ICreateErrorInfo, ErrorInfoObject>();
    if (!object) return E_OUTOFMEMORY;
    *created = object.Detach();
    return S_OK;
}

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
    t_errorInfo = ComPtr<IErrorInfo>(info);
    return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = t_errorInfo.Detach();
    return *info ? S_OK : S_FALSE;
}
