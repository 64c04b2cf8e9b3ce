/*
 * Rewrites UTF-16 text one code unit at a time and returns a new string. The two escapers can
 * lengthen the text, whereas the name sanitiser keeps its length.
 */
#include "util/text_escape.h"

namespace {
constexpr char16_t kReplacement = 0xFFFD;

bool IsDisallowedControl(char16_t c) {
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

constexpr std::u16string_view kSanitizedCharacters = u"\\/:*?\"<>| #$%'&@;=^[]}{~";
// Stops the build if an edit or a mistyped backslash escape changes the number of characters in
// the set.
static_assert(kSanitizedCharacters.size() == 24);
}  // namespace

std::u16string XmlEscape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
            case u'>':
                out += u"&gt;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'&':
                out += u"&amp;";
                break;
            case u'\'':
                out += u"&apos;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            default:
                // Surrogate halves arrive here one by one and are copied unchanged, so pairs stay
                // intact.
                out.push_back(IsDisallowedControl(c) ? kReplacement : c);
        }
    }
    return out;
}

// Existing references are escaped again: "&amp;" becomes "&amp;amp;". Apply it once, to unescaped
// text.
std::u16string EscapeAmpersands(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'&')
            out += u"&amp;";
        else
            out.push_back(c);
    }
    return out;
}

std::u16string SanitizeCoverageName(std::u16string_view name) {
    std::u16string out(name);
    // Replaced in place, one for one: "a b:c" becomes "a_b_c".
    for (char16_t& c : out)
        if (kSanitizedCharacters.find(c) != kSanitizedCharacters.npos) c = u'_';
    return out;
}
