#include "host/core/zo_string.h"

#include <utility>

#include "host/com/utf.h"

namespace zo {

String String::FromUtf8(std::string_view text) {
    return String(Utf8ToUtf16(text));
}
std::string String::ToUtf8() const {
    return Utf16ToUtf8(View());
}
BSTR String::AllocBstr() const {
    return SysAllocStringView(View());
}

BString& BString::operator=(const BString& other) {
    if (this != &other) {
        BSTR copy = other.m_text ? SysAllocStringView(other.View()) : nullptr;
        SysFreeString(m_text);
        m_text = copy;
    }
    return *this;
}

BString& BString::operator=(BString&& other) noexcept {
    if (this != &other) {
        SysFreeString(m_text);
        m_text = other.Detach();
    }
    return *this;
}

BString BString::Attach(BSTR text) {
    BString result;
    result.m_text = text;
    return result;
}

BSTR BString::Detach() {
    return std::exchange(m_text, nullptr);
}

BSTR* BString::Out() {
    Reset();
    return &m_text;
}

void BString::Reset() {
    SysFreeString(std::exchange(m_text, nullptr));
}

bool BString::Assign(std::u16string_view text) {
    BSTR copy = SysAllocStringView(text);
    if (copy == nullptr) return false;
    SysFreeString(m_text);
    m_text = copy;
    return true;
}

std::string BString::ToUtf8() const {
    return Utf16ToUtf8(View());
}

HRESULT BString::CopyTo(BSTR* out) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (m_text == nullptr) return S_OK;
    *out = SysAllocStringView(View());
    return *out ? S_OK : E_OUTOFMEMORY;
}

Variant::Variant(std::u16string_view text) {
    VariantInit(&m_value);
    BSTR copy = SysAllocStringView(text);
    if (copy == nullptr) return;
    m_value.vt = VT_BSTR;
    m_value.bstrVal = copy;
}

Variant::Variant(LONG value) {
    VariantInit(&m_value);
    m_value.vt = VT_I4;
    m_value.lVal = value;
}

Variant::Variant(double value) {
    VariantInit(&m_value);
    m_value.vt = VT_R8;
    m_value.dblVal = value;
}

Variant Variant::FromBool(bool value) {
    Variant result;
    result.m_value.vt = VT_BOOL;
    result.m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return result;
}

Variant::Variant(const Variant& other) {
    VariantInit(&m_value);
    VariantCopy(&m_value, &other.m_value);
}

Variant::Variant(Variant&& other) noexcept {
    m_value = other.m_value;
    VariantInit(&other.m_value);
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) VariantCopy(&m_value, &other.m_value);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        VariantClear(&m_value);
        m_value = other.m_value;
        VariantInit(&other.m_value);
    }
    return *this;
}

VARIANT* Variant::Out() {
    VariantClear(&m_value);
    return &m_value;
}

HRESULT Variant::Detach(VARIANT* target) {
    if (target == nullptr) return E_POINTER;
    *target = m_value;
    VariantInit(&m_value);
    return S_OK;
}

}  // namespace zo
