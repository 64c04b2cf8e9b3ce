#pragma once
// Keeps C++ exceptions from crossing a COM method or an exported C function: exhausted memory
// becomes E_OUTOFMEMORY, anything else (container bounds among them) E_FAIL.

#include <exception>
#include <new>

#include "host/com/types.h"

template <class Body>
HRESULT GuardComCall(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
