#pragma once
// Count and indexed copy-out over a vector of references: the enumerations of host objects.

#include <cstddef>
#include <vector>

#include "host/com/com_ptr.h"

template <class T>
HRESULT CountOf(const std::vector<ComPtr<T>>& items, LONG* count) {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(items.size());
    return S_OK;
}

// A new reference to items[index]; E_INVALIDARG (and null) outside the vector.
template <class T>
HRESULT CopyAt(const std::vector<ComPtr<T>>& items, LONG index, T** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return E_INVALIDARG;
    return items[static_cast<std::size_t>(index)].CopyTo(out);
}
