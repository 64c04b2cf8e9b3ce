#pragma once
// Creation and release of host objects, and the timing-cookie helper.

#include "host/com/com_ptr.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"

// In-process server, in-process handler, local server and remote server.
inline constexpr DWORD kHostObjectContext = 23;

// Creates a host object as IUnknown (the context includes out-of-process bits) and asks it for
// I; null on any failure.
template <class I>
ComPtr<I> CreateHostObject(REFCLSID clsid, DWORD context = kHostObjectContext) {
    static_cast<void>(context);
    ComPtr<IUnknown> object;
    if (FAILED(ZoCreateInstance(clsid, IUnknown::Iid, object.OutVoid())) || !object) return {};
    return object.template As<I>();
}

// Releases a COM pointer when it is set and clears it.
template <class T>
void ReleaseAndClear(T*& pointer) {
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}
template <class T>
void ReleaseAndClear(ComPtr<T>& pointer) {
    pointer.Reset();
}

// Ends the cookie on the timer it was taken from, then releases the timer.
void EndTiming(LONG cookie, ComPtr<ITimer>& timer);

// Asks object for First, reads the child that First's getter returns and gives the child's
// Second: S_OK with null for a null object, E_NOINTERFACE when the object lacks First, E_FAIL
// when it has no child, else the result of asking the child for Second.
template <class First, class Second, class Child>
HRESULT QueryChild(IUnknown* object, HRESULT (First::*getChild)(Child**), ComPtr<Second>* result) {
    if (result == nullptr) return E_POINTER;
    result->Reset();
    if (object == nullptr) return S_OK;
    ComPtr<First> first;
    if (FAILED(object->QueryInterface(IidOf<First>(), first.OutVoid())) || !first)
        return E_NOINTERFACE;
    ComPtr<Child> child;
    if (FAILED(((*first).*getChild)(child.Out())) || !child) return E_FAIL;
    return child->QueryInterface(IidOf<Second>(), result->OutVoid());
}
