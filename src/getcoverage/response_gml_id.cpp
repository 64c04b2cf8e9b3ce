#include "getcoverage/response_gml_id.h"

namespace {

bool IsNameStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0xC0;
}

bool IsNameChar(char16_t c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == 0xB7;
}

}  // namespace

std::u16string GmlIdOf(std::u16string_view identifier) {
    std::u16string id;
    if (identifier.empty() || !IsNameStart(identifier.front())) id += u'_';
    for (char16_t c : identifier) id += IsNameChar(c) ? c : u'_';
    return id;
}
