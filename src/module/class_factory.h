#pragma once
// The class factory of one creatable class of the module.

#include <atomic>
#include <new>

#include "host/com/com_guard.h"
#include "host/core/server_interfaces.h"
#include "server/module_objects.h"

// Class is a WCSBaseServer-derived class constructible from its outer unknown.
template <class Class>
class ClassFactory final : public IClassFactory {
  public:
    ClassFactory() = default;
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid != IUnknown::Iid && riid != IClassFactory::Iid) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refCount); }
    ULONG Release() override {
        LONG count = --m_refCount;
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        return GuardComCall([&]() -> HRESULT {
            // An aggregate hands out only its own non-delegating unknown.
            if (outer != nullptr && riid != IUnknown::Iid) return CLASS_E_NOAGGREGATION;
            Class* created = new (std::nothrow) Class(outer);
            if (created == nullptr) return E_OUTOFMEMORY;
            if (outer != nullptr) {
                *object = created->NonDelegatingUnknown();
                return S_OK;
            }
            IWCSServer* server = created;
            HRESULT hr = server->QueryInterface(riid, object);
            // The creation reference goes; a failed query leaves none, so the object is gone.
            created->NonDelegatingUnknown()->Release();
            return hr;
        });
    }

    HRESULT LockServer(int lock) override {
        if (lock)
            ModuleObjectAdded();
        else
            ModuleObjectRemoved();
        return S_OK;
    }

  private:
    ~ClassFactory() = default;
    std::atomic<LONG> m_refCount{1};
};
