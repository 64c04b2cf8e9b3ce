#pragma once
// The host's object creation: a table of factories keyed by class identifier. Host components
// add their classes with ZoRegisterClass (or a static HostClassRegistrar); ZoCreateInstance
// looks the class up and asks its factory for the interface.

#include "host/com/com_guard.h"
#include "host/com/com_object.h"
#include "host/com/types.h"

// Creates a new object and returns interface riid of it in *object (null on failure).
using HostObjectFactory = HRESULT (*)(REFIID riid, void** object);

// Adds a class to the table; false when the identifier is taken already or the factory is null.
bool ZoRegisterClass(REFCLSID clsid, HostObjectFactory factory);

// REGDB_E_CLASSNOTREG for a class not in the table, E_POINTER for a null out pointer,
// otherwise what the factory returns.
HRESULT ZoCreateInstance(REFCLSID clsid, REFIID riid, void** object);

// Registers a class while the host library is loaded, for file-scope use:
//   const HostClassRegistrar g_registrar(CLSID_Envelope, CreateComObjectFor<Envelope>);
class HostClassRegistrar {
  public:
    HostClassRegistrar(REFCLSID clsid, HostObjectFactory factory) {
        ZoRegisterClass(clsid, factory);
    }
};

// The usual factory: a new T (a ComObject) asked for riid. No exception leaves it.
template <class T>
HRESULT CreateComObjectFor(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return GuardComCall([&]() -> HRESULT {
        ComPtr<T> created = MakeComObject<T>();
        if (!created) return E_OUTOFMEMORY;
        return created->QueryInterface(riid, object);
    });
}
