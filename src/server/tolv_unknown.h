#pragma once
// The object base of the extension's COM classes.
//
// tolv::Unknown is the non-delegating IUnknown of an object (its own reference count) and keeps
// the controlling unknown: the outer object when aggregated, else the object itself. Interface
// sub-objects derive from DelegatingInterface, whose three IUnknown methods forward to the
// controlling unknown. Virtual operations, in table order after the three IUnknown ones:
// ClassName, the destructor, GetClassId, FinalRelease.

#include <atomic>

#include "host/com/com.h"

namespace tolv {

// The non-delegating unknown.
struct ITOLVInternalUnknown : IUnknown {};

// Texts for the COM error information an object reports.
class UnknownErrorBase {
  public:
    // The ProgID used as error source, or null when the class reports none.
    virtual const OLECHAR* ErrorSourceProgId() const { return nullptr; }
    // The help file named in error information, or null.
    virtual const OLECHAR* ErrorHelpFile() const { return nullptr; }

  protected:
    ~UnknownErrorBase() = default;
};

class Unknown : public ITOLVInternalUnknown, public UnknownErrorBase {
  public:
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) final;
    ULONG AddRef() final;
    ULONG Release() final;

    virtual const char* ClassName() const { return "Unknown"; }
    virtual ~Unknown();
    // Copies the class identifier into the caller's buffer; S_OK writing nothing by default.
    virtual HRESULT GetClassId(CLSID* clsid) const;
    // Runs once when the last reference goes, before the destructor.
    virtual void FinalRelease() {}

    IUnknown* ControllingUnknown() const { return m_controllingUnknown; }
    IUnknown* NonDelegatingUnknown() { return static_cast<ITOLVInternalUnknown*>(this); }

  protected:
    // outer: the controlling unknown of an aggregate, or null.
    explicit Unknown(IUnknown* outer);
    // The interface lookup behind QueryInterface; object is non-null and already cleared.
    // Returns the sub-object with a reference added, or null.
    virtual void* FindInterface(REFIID riid);

    IUnknown* m_controllingUnknown;
    std::atomic<LONG> m_refCount{1};
};

// An interface sub-object of Owner (a class derived from Unknown) whose IUnknown methods
// forward to the owner's controlling unknown.
template <class Interface, class Owner>
class DelegatingInterface : public Interface {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return Self()->ControllingUnknown()->QueryInterface(riid, object);
    }
    ULONG AddRef() override { return Self()->ControllingUnknown()->AddRef(); }
    ULONG Release() override { return Self()->ControllingUnknown()->Release(); }

  protected:
    ~DelegatingInterface() = default;

  private:
    Owner* Self() { return static_cast<Owner*>(this); }
};

}  // namespace tolv
