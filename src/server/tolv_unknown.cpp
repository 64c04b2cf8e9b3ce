/*
 * Implements an object's own reference count and identity, and reports each construction and
 * destruction to the module.
 */
#include "server/tolv_unknown.h"

#include "server/module_objects.h"

namespace tolv {

Unknown::Unknown(IUnknown* outer)
    : m_controllingUnknown(outer != nullptr ? outer : static_cast<ITOLVInternalUnknown*>(this)) {
    ModuleObjectAdded();
}

Unknown::~Unknown() {
    ModuleObjectRemoved();
}

HRESULT Unknown::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    void* found = FindInterface(riid);
    if (found == nullptr) return E_NOINTERFACE;
    *object = found;
    return S_OK;
}

ULONG Unknown::AddRef() {
    return static_cast<ULONG>(++m_refCount);
}

ULONG Unknown::Release() {
    // The result of the decrement is tested, not a second read of m_refCount, so just one thread
    // can see 0 and delete.
    LONG count = --m_refCount;
    if (count == 0) {
        FinalRelease();
        delete this;
    }
    // Reads the local count because the object may be gone by now.
    return static_cast<ULONG>(count);
}

HRESULT Unknown::GetClassId(CLSID*) const {
    return S_OK;
}

void* Unknown::FindInterface(REFIID riid) {
    if (riid == IUnknown::Iid) {
        AddRef();
        return NonDelegatingUnknown();
    }
    return nullptr;
}

}  // namespace tolv
