#include "getcoverage/response_xml_text.h"

std::string XmlEscapeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::u16string SanitizeFieldName(std::u16string_view name) {
    constexpr std::u16string_view kReplaced = u"\\/:*?\"<>| #$%'&@;=^[]}{~";
    std::u16string out(name);
    for (auto& c : out)
        if (kReplaced.find(c) != std::u16string_view::npos) c = u'_';
    return out;
}
