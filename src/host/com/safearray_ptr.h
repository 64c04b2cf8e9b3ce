#pragma once
// Owning SAFEARRAY pointer, the array's counterpart of ComPtr: SafeArrayDestroy on destruction,
// moved but never copied.

#include <utility>

#include "host/com/safearray.h"

class SafeArrayPtr {
public:
    SafeArrayPtr() = default;
    // Adopts an array the caller owns.
    explicit SafeArrayPtr(SAFEARRAY* array) : m_array(array) {}
    SafeArrayPtr(const SafeArrayPtr&) = delete;
    SafeArrayPtr& operator=(const SafeArrayPtr&) = delete;
    SafeArrayPtr(SafeArrayPtr&& other) noexcept : m_array(std::exchange(other.m_array, nullptr)) {}
    SafeArrayPtr& operator=(SafeArrayPtr&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_array, nullptr));
        return *this;
    }
    ~SafeArrayPtr() { Reset(); }

    // Frees what is held and adopts array.
    void Reset(SAFEARRAY* array = nullptr) {
        if (SAFEARRAY* old = std::exchange(m_array, array)) SafeArrayDestroy(old);
    }
    // Gives the array away (not freed).
    SAFEARRAY* Detach() { return std::exchange(m_array, nullptr); }

    SAFEARRAY* Get() const { return m_array; }
    SAFEARRAY* operator->() const { return m_array; }
    explicit operator bool() const { return m_array != nullptr; }

    // Out-parameter slot: frees what is held, then hands out the address.
    SAFEARRAY** Out() {
        Reset();
        return &m_array;
    }
    // The address of the held array for a callee that may take it over and leave null behind;
    // what it leaves is freed here as usual.
    SAFEARRAY** InOut() { return &m_array; }

private:
    SAFEARRAY* m_array = nullptr;
};
