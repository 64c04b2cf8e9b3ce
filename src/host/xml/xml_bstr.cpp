/*
 * Turns UTF-8 text into a new BSTR, reporting a failed allocation as a result code instead of an
 * exception.
 */
#include "host/xml/xml_bstr.h"

#include <new>

HRESULT HandOutUtf8(std::string_view text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        *out = SysAllocStringView(Utf8ToUtf16(text));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return *out ? S_OK : E_OUTOFMEMORY;
}
