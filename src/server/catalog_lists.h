#pragma once
// Growing the catalog lists: they grow together, and a list that cannot grow ends the build as
// exhausted memory.

#include <new>
#include <string_view>

#include "host/com/com.h"
#include "util/base_array.h"

template <class T>
void AppendToCatalog(BaseArray<T>& list, T value) {
    if (!list.Insert(value)) throw std::bad_alloc();
}

inline void AppendTextToCatalog(BaseArray<BSTR>& list, std::u16string_view text) {
    BSTR copy = SysAllocStringView(text);
    if (copy == nullptr) throw std::bad_alloc();
    if (!list.Insert(copy)) {
        SysFreeString(copy);
        throw std::bad_alloc();
    }
}
