#pragma once
// Owning text types of ZoCore: String (wide text), BString (a BSTR) and Variant (a VARIANT).

#include <string>
#include <string_view>

#include "host/com/bstr.h"
#include "host/com/safearray.h"

namespace zo {

// Owning wide text. A null pointer reads as the empty text.
class String : public std::u16string {
  public:
    using std::u16string::basic_string;
    String() = default;
    String(const char16_t* text) : std::u16string(text ? text : u"") {}
    String(std::u16string text) : std::u16string(std::move(text)) {}
    String(std::u16string_view text) : std::u16string(text) {}

    static String FromUtf8(std::string_view text);
    std::string ToUtf8() const;
    std::u16string_view View() const { return *this; }
    bool IsEmpty() const { return empty(); }
    // A new BSTR copy (null when memory is exhausted); the caller owns it.
    BSTR AllocBstr() const;
};

// Owns one BSTR (null or text) and frees it at destruction.
class BString {
  public:
    BString() = default;
    explicit BString(const char16_t* text) : m_text(SysAllocString(text)) {}
    explicit BString(std::u16string_view text) : m_text(SysAllocStringView(text)) {}
    BString(const BString& other)
        : m_text(other.m_text ? SysAllocStringView(other.View()) : nullptr) {}
    BString(BString&& other) noexcept : m_text(other.Detach()) {}
    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    ~BString() { SysFreeString(m_text); }

    // Takes ownership of text.
    static BString Attach(BSTR text);
    // Gives the text away; the caller frees it.
    BSTR Detach();
    // Frees the text and hands out the slot for an out argument.
    BSTR* Out();
    void Reset();
    // Replaces the text with a copy of text; false when memory is exhausted.
    bool Assign(std::u16string_view text);

    BSTR Get() const { return m_text; }
    bool IsNull() const { return m_text == nullptr; }
    bool IsEmpty() const { return SysStringLen(m_text) == 0; }
    std::uint32_t Length() const { return SysStringLen(m_text); }
    std::u16string_view View() const { return BstrView(m_text); }
    std::string ToUtf8() const;
    // A copy for an out argument: E_POINTER, E_OUTOFMEMORY or S_OK (a null text copies as null).
    HRESULT CopyTo(BSTR* out) const;

  private:
    BSTR m_text = nullptr;
};

// Owns one VARIANT and clears it at destruction.
class Variant {
  public:
    Variant() { VariantInit(&m_value); }
    // VT_BSTR (VT_EMPTY when memory is exhausted).
    explicit Variant(std::u16string_view text);
    explicit Variant(const char16_t* text) : Variant(std::u16string_view(text ? text : u"")) {}
    explicit Variant(LONG value);
    explicit Variant(double value);
    static Variant FromBool(bool value);
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant() { VariantClear(&m_value); }

    VARIANT* Get() { return &m_value; }
    const VARIANT* Get() const { return &m_value; }
    // Clears the value and hands out the slot for an out argument.
    VARIANT* Out();
    void Clear() { VariantClear(&m_value); }
    // Moves the value into *target (which must be cleared or uninitialised).
    HRESULT Detach(VARIANT* target);

    VARTYPE Type() const { return m_value.vt; }
    bool IsText() const { return m_value.vt == VT_BSTR; }
    // The text of a VT_BSTR value, empty for anything else.
    std::u16string_view Text() const {
        return IsText() ? BstrView(m_value.bstrVal) : std::u16string_view();
    }

  private:
    VARIANT m_value;
};

}  // namespace zo
