#include "host/core/wide_compare.h"

namespace {
template <class Char>
bool EqualsFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
}
}  // namespace

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    return EqualsFolded(a, b);
}
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return EqualsFolded(a, b);
}

int CompareIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = AsciiToLower(a[i]);
        char16_t y = AsciiToLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

std::size_t FindIgnoreAsciiCase(std::u16string_view text, std::u16string_view needle,
                                std::size_t from) {
    if (needle.size() > text.size()) return std::u16string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
        if (EqualsFolded(text.substr(i, needle.size()), needle)) return i;
    return std::u16string_view::npos;
}
