#include "host/core/wide_scan.h"

#include <langinfo.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool IsAsciiLetter(char16_t c, char lower) {
    return c == char16_t(lower) || c == char16_t(lower - 32);
}

int DigitValue(char16_t c, int base) {
    int value = -1;
    if (c >= u'0' && c <= u'9')
        value = c - u'0';
    else if (c >= u'a' && c <= u'f')
        value = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        value = c - u'A' + 10;
    return value < base ? value : -1;
}

enum class Size { Char, Short, Int, Long, LongLong, LongDouble, SizeT };

// Reads one conversion's characters from the input, bounded by the field width.
class Input {
  public:
    Input(const char16_t* text) : m_text(text) {}
    char16_t Peek() const { return m_text[m_pos]; }
    bool AtEnd() const { return m_text[m_pos] == 0; }
    void SkipSpace() {
        while (IsSpace(m_text[m_pos])) ++m_pos;
    }
    std::size_t Position() const { return m_pos; }
    void Advance() { ++m_pos; }

  private:
    const char16_t* m_text;
    std::size_t m_pos = 0;
};

class FieldReader {
  public:
    FieldReader(Input& input, int width) : m_input(input), m_left(width > 0 ? width : -1) {}
    bool HasMore() const { return m_left != 0 && !m_input.AtEnd(); }
    char16_t Peek() const { return HasMore() ? m_input.Peek() : char16_t(0); }
    void Take() {
        m_input.Advance();
        if (m_left > 0) --m_left;
    }

  private:
    Input& m_input;
    int m_left;
};

// An integer field: optional sign, optional 0x for base 16 (and base detection for %i).
bool ReadInteger(FieldReader& field, int base, bool& negative, std::uint64_t& magnitude,
                 bool& overflow) {
    negative = false;
    magnitude = 0;
    overflow = false;
    if (field.Peek() == u'+' || field.Peek() == u'-') {
        negative = field.Peek() == u'-';
        field.Take();
    }
    bool digits = false;
    if ((base == 16 || base == 0) && field.Peek() == u'0') {
        field.Take();
        digits = true;
        if (IsAsciiLetter(field.Peek(), 'x')) {
            // As in the C library, "0x" without hex digits still reads as 0.
            field.Take();
            base = 16;
        } else if (base == 0) {
            base = 8;
        }
    }
    if (base == 0) base = 10;
    for (int d; (d = DigitValue(field.Peek(), base)) >= 0; field.Take()) {
        digits = true;
        if (magnitude >
            (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(d)) / std::uint64_t(base))
            overflow = true;
        else
            magnitude = magnitude * std::uint64_t(base) + std::uint64_t(d);
    }
    return digits;
}

bool TakeWord(FieldReader& field, std::string& out, const char* word) {
    for (const char* w = word; *w; ++w) {
        if (!IsAsciiLetter(field.Peek(), *w)) return false;
        out.push_back(char(field.Peek()));
        field.Take();
    }
    return true;
}

// Appends the digits of the given base; true when there was at least one.
bool TakeDigits(FieldReader& field, std::string& out, int base) {
    bool digits = false;
    while (DigitValue(field.Peek(), base) >= 0) {
        out.push_back(char(field.Peek()));
        field.Take();
        digits = true;
    }
    return digits;
}

// An exponent ("e" for decimal, "p" for hex mantissas). C stops matching at an exponent
// without digits, and the mantissa alone counts.
void TakeExponent(FieldReader& field, std::string& out, char marker) {
    if (!IsAsciiLetter(field.Peek(), marker)) return;
    std::string exponent(1, marker);
    field.Take();
    if (field.Peek() == u'+' || field.Peek() == u'-') {
        exponent.push_back(char(field.Peek()));
        field.Take();
    }
    if (TakeDigits(field, exponent, 10)) out += exponent;
}

// A floating-point field in the thread's conventions, as narrow text for strtod.
bool ReadFloatText(FieldReader& field, std::string& out) {
    const char* radix = nl_langinfo(RADIXCHAR);
    if (radix == nullptr || radix[0] == 0 || radix[1] != 0) radix = ".";
    const char16_t point = char16_t(static_cast<unsigned char>(radix[0]));
    if (field.Peek() == u'+' || field.Peek() == u'-') {
        out.push_back(char(field.Peek()));
        field.Take();
    }
    if (IsAsciiLetter(field.Peek(), 'i')) {
        if (!TakeWord(field, out, "inf")) return false;
        if (IsAsciiLetter(field.Peek(), 'i')) return TakeWord(field, out, "inity");
        return true;
    }
    if (IsAsciiLetter(field.Peek(), 'n')) return TakeWord(field, out, "nan");
    int base = 10;
    bool digits = false;
    if (field.Peek() == u'0') {
        out.push_back('0');
        field.Take();
        if (IsAsciiLetter(field.Peek(), 'x')) {
            out.push_back('x');
            field.Take();
            base = 16;
        } else {
            digits = true;
        }
    }
    digits |= TakeDigits(field, out, base);
    if (field.Peek() == point) {
        out += radix;
        field.Take();
        digits |= TakeDigits(field, out, base);
    }
    if (!digits) return false;
    TakeExponent(field, out, base == 16 ? 'p' : 'e');
    return true;
}

template <class T>
bool StoreSigned(void* target, bool negative, std::uint64_t magnitude) {
    using Limits = std::numeric_limits<T>;
    std::uint64_t limit =
        negative ? std::uint64_t(Limits::max()) + 1 : std::uint64_t(Limits::max());
    if (magnitude > limit) return false;
    T value = negative ? T(-std::int64_t(magnitude - 1) - 1) : T(magnitude);
    if (target) *static_cast<T*>(target) = value;
    return true;
}

// Unsigned conversions accept a minus sign as C does (the value wraps modulo the type).
template <class T>
bool StoreUnsigned(void* target, bool negative, std::uint64_t magnitude) {
    if (magnitude > std::uint64_t(std::numeric_limits<T>::max())) return false;
    T value = negative ? T(T(0) - T(magnitude)) : T(magnitude);
    if (target) *static_cast<T*>(target) = value;
    return true;
}

bool StoreInteger(void* target, Size size, bool isSigned, bool negative, std::uint64_t magnitude) {
    switch (size) {
        case Size::Char:
            return isSigned ? StoreSigned<signed char>(target, negative, magnitude)
                            : StoreUnsigned<unsigned char>(target, negative, magnitude);
        case Size::Short:
            return isSigned ? StoreSigned<short>(target, negative, magnitude)
                            : StoreUnsigned<unsigned short>(target, negative, magnitude);
        case Size::Long:
            return isSigned ? StoreSigned<long>(target, negative, magnitude)
                            : StoreUnsigned<unsigned long>(target, negative, magnitude);
        case Size::LongLong:
            return isSigned ? StoreSigned<long long>(target, negative, magnitude)
                            : StoreUnsigned<unsigned long long>(target, negative, magnitude);
        case Size::SizeT:
            return StoreUnsigned<std::size_t>(target, negative, magnitude);
        default:
            return isSigned ? StoreSigned<int>(target, negative, magnitude)
                            : StoreUnsigned<unsigned int>(target, negative, magnitude);
    }
}

}  // namespace

int VScanWide(const char16_t* text, const char* format, va_list args) {
    if (text == nullptr || format == nullptr) return -1;
    Input input(text);
    int assigned = 0;
    bool converted = false;  // any conversion attempted with input present
    for (const char* f = format; *f; ++f) {
        if (IsSpace(char16_t(static_cast<unsigned char>(*f)))) {
            input.SkipSpace();
            continue;
        }
        if (*f != '%') {
            if (input.AtEnd()) return converted ? assigned : -1;
            if (input.Peek() != char16_t(static_cast<unsigned char>(*f))) return assigned;
            input.Advance();
            continue;
        }
        ++f;
        if (*f == '%') {
            input.SkipSpace();
            if (input.AtEnd()) return converted ? assigned : -1;
            if (input.Peek() != u'%') return assigned;
            input.Advance();
            continue;
        }
        bool suppress = false;
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        Size size = Size::Int;
        if (*f == 'h') {
            size = Size::Short;
            if (*++f == 'h') size = Size::Char, ++f;
        } else if (*f == 'l') {
            size = Size::Long;
            if (*++f == 'l') size = Size::LongLong, ++f;
        } else if (*f == 'L' || *f == 'q' || *f == 'j') {
            size = *f == 'L' ? Size::LongDouble : Size::LongLong;
            ++f;
        } else if (*f == 'z') {
            size = Size::SizeT;
            ++f;
        }
        char conversion = *f;
        if (conversion == 0) break;
        if (conversion == 'n') {
            void* target = suppress ? nullptr : va_arg(args, void*);
            if (target) *static_cast<int*>(target) = static_cast<int>(input.Position());
            continue;
        }
        input.SkipSpace();
        if (input.AtEnd()) return converted ? assigned : -1;
        converted = true;
        FieldReader field(input, width);
        switch (conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                int base =
                    conversion == 'i'
                        ? 0
                        : (conversion == 'o' ? 8
                                             : (conversion == 'x' || conversion == 'X' ? 16 : 10));
                bool negative;
                std::uint64_t magnitude;
                bool overflow;
                if (!ReadInteger(field, base, negative, magnitude, overflow) || overflow)
                    return assigned;
                void* target = suppress ? nullptr : va_arg(args, void*);
                bool isSigned = conversion == 'd' || conversion == 'i';
                if (!StoreInteger(target, size, isSigned, negative, magnitude)) return assigned;
                if (!suppress) ++assigned;
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                std::string number;
                if (!ReadFloatText(field, number)) return assigned;
                void* target = suppress ? nullptr : va_arg(args, void*);
                if (target != nullptr) {
                    if (size == Size::Long)
                        *static_cast<double*>(target) = std::strtod(number.c_str(), nullptr);
                    else if (size == Size::LongDouble)
                        *static_cast<long double*>(target) = std::strtold(number.c_str(), nullptr);
                    else
                        *static_cast<float*>(target) = std::strtof(number.c_str(), nullptr);
                }
                if (!suppress) ++assigned;
                break;
            }
            default:
                // Conversions this scanner does not offer end the scan.
                return assigned;
        }
    }
    return assigned;
}

int ScanWide(const char16_t* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = VScanWide(text, format, args);
    va_end(args);
    return result;
}

int ScanWide(const char16_t* text, const char16_t* format, ...) {
    std::string narrow;
    if (format != nullptr) {
        for (const char16_t* f = format; *f; ++f) {
            // Formats are ASCII; anything else cannot match a conversion and stops the scan.
            narrow.push_back(*f < 0x80 ? char(*f) : char(0x7F));
        }
    }
    va_list args;
    va_start(args, format);
    int result = VScanWide(text, format ? narrow.c_str() : nullptr, args);
    va_end(args);
    return result;
}

int LeadingInteger(std::u16string_view text) {
    std::u16string terminated(text);
    int value = 0;
    return ScanWide(terminated.c_str(), "%d", &value) == 1 ? value : 0;
}
