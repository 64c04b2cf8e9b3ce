#pragma once
// A reference-counted implementation of a list of interfaces, for host objects.
// QueryInterface answers IUnknown, each listed interface and each interface's parents
// (an interface that extends another declares `using Parent = Base;`).

#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/com/com_ptr.h"
#include "host/com/types.h"

namespace com_detail {
template <class T, class = void>
struct HasParent : std::false_type {};
template <class T>
struct HasParent<T, std::void_t<typename T::Parent>> : std::true_type {};

template <class T>
bool Matches(REFIID riid) {
    if (riid == IidOf<T>()) return true;
    if constexpr (HasParent<T>::value) return Matches<typename T::Parent>(riid);
    return false;
}

template <class Self, class First, class... Rest>
void* Find(Self* self, REFIID riid) {
    if (Matches<First>(riid)) return static_cast<First*>(self);
    if constexpr (sizeof...(Rest) > 0) return Find<Self, Rest...>(self, riid);
    return nullptr;
}
}  // namespace com_detail

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        void* found = com_detail::Find<ComObject, Interfaces...>(this, riid);
        if (found == nullptr && riid == IUnknown::Iid) found = FirstInterface();
        if (found == nullptr) found = QueryExtra(riid);
        *object = found;
        if (found == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override {
        ULONG count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }

protected:
    virtual ~ComObject() = default;
    // Lets a class answer further identifiers (aliases, private interfaces).
    virtual void* QueryExtra(REFIID) { return nullptr; }

private:
    IUnknown* FirstInterface() {
        using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        return static_cast<First*>(this);
    }
    std::atomic<ULONG> m_refCount{1};
};

// Creates a host object and hands out its first reference, or null when memory is exhausted.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    return ComPtr<T>::Attach(object);
}

// Creates T and returns interface I of it.
template <class I, class T, class... Args>
ComPtr<I> MakeComInterface(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return {};
    ComPtr<I> result(static_cast<I*>(object));
    object->Release();
    return result;
}
