#pragma once
// Owning COM reference: AddRef on copy, Release on destruction.

#include <utility>

#include "host/com/types.h"

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            if (m_p) m_p->AddRef();
            if (old) old->Release();
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts a reference that the caller already owns (no AddRef).
    static ComPtr Attach(T* p) {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    // Gives the reference away (no Release).
    T* Detach() { return std::exchange(m_p, nullptr); }

    void Reset() {
        if (T* old = std::exchange(m_p, nullptr)) old->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Out-parameter slot: releases what is held, then hands out the address.
    T** Out() {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // Copies the reference into a caller's out pointer (AddRef).
    HRESULT CopyTo(T** out) const {
        if (out == nullptr) return E_POINTER;
        *out = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> result;
        if (m_p) m_p->QueryInterface(IidOf<U>(), result.OutVoid());
        return result;
    }
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!m_p) {
            out->Reset();
            return E_POINTER;
        }
        return m_p->QueryInterface(IidOf<U>(), out->OutVoid());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};
