/*
 * Makes small separate COM objects that answer ISupportErrorInfo and IClassID for a tolv::Unknown.
 * TearOff carries the reference counting and lookup both share; the derived classes add one
 * interface each, and ClassIDImpl asks the owner for its class identifier.
 */
#include "server/tear_offs.h"

#include <atomic>
#include <new>

#include "host/com/com_guard.h"
#include "host/core/class_registry.h"
#include "server/tolv_unknown.h"

namespace {

template <class Interface>
class TearOff : public Interface {
  public:
    explicit TearOff(tolv::Unknown& owner) : m_owner(owner) {
        // Counted on the controlling unknown, not on the owner's own count, so the outer object of
        // an aggregate is kept alive too.
        m_owner.ControllingUnknown()->AddRef();
    }
    virtual ~TearOff() { m_owner.ControllingUnknown()->Release(); }
    TearOff(const TearOff&) = delete;
    TearOff& operator=(const TearOff&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == Interface::Iid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        return m_owner.ControllingUnknown()->QueryInterface(riid, object);
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refCount); }
    ULONG Release() override {
        LONG count = --m_refCount;
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

  protected:
    tolv::Unknown& m_owner;

  private:
    // Starts at 1 for the caller, which is why FindInterface returns a new tear-off without
    // another AddRef.
    std::atomic<LONG> m_refCount{1};
};

class ErrorInfoImpl final : public TearOff<ISupportErrorInfo> {
  public:
    using TearOff::TearOff;
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

class ClassIDImpl final : public TearOff<IClassID> {
  public:
    using TearOff::TearOff;
    HRESULT GetCLSID(CLSID* clsid) override { return m_owner.GetClassId(clsid); }
    HRESULT GetProgID(BSTR* progId) override {
        if (progId == nullptr) return E_POINTER;
        *progId = nullptr;
        CLSID clsid = GUID_NULL;
        // The default GetClassId returns S_OK without writing, so a clsid still at GUID_NULL
        // counts as failure too.
        if (FAILED(m_owner.GetClassId(&clsid)) || clsid == GUID_NULL) return E_FAIL;
        return GuardComCall([&] { return ProgIDFromCLSID(clsid, progId); });
    }
};

}  // namespace

ISupportErrorInfo* CreateErrorInfoTearOff(tolv::Unknown& owner) {
    return new (std::nothrow) ErrorInfoImpl(owner);
}

IClassID* CreateClassIdTearOff(tolv::Unknown& owner) {
    return new (std::nothrow) ClassIDImpl(owner);
}
