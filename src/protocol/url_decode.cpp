#include "protocol/url_decode.h"

#include <cstdint>
#include <vector>

#include "host/com/utf.h"

namespace {

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The value of count hexadecimal digits at text[at], or -1 when they are not all there.
long HexRun(std::u16string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int digit = HexValue(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Length and value of the UTF-8 sequence at bytes[at], or 0 when none starts there.
std::size_t Utf8Sequence(const std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t& cp) {
    std::uint8_t lead = bytes[at];
    std::size_t length;
    std::uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        std::uint8_t next = bytes[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Escaped bytes: UTF-8 sequences decode as such, any other byte as the character of its value.
void FlushBytes(std::vector<std::uint8_t>& bytes, std::u16string& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t cp = 0;
        std::size_t length = bytes[i] >= 0x80 ? Utf8Sequence(bytes, i, cp) : 0;
        if (length == 0) {
            out.push_back(static_cast<char16_t>(bytes[i]));
            ++i;
        } else {
            AppendUtf16(out, cp);
            i += length;
        }
    }
    bytes.clear();
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void ReplaceLoneSurrogates(std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            ++i;
        } else if (IsHigh(text[i]) || IsLow(text[i])) {
            text[i] = u'\uFFFD';
        }
    }
}

}  // namespace

std::u16string UrlDecode(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size();) {
        char16_t c = text[i];
        if (c == u'%') {
            long byte = HexRun(text, i + 1, 2);
            if (byte >= 0) {
                bytes.push_back(static_cast<std::uint8_t>(byte));
                i += 3;
                continue;
            }
            FlushBytes(bytes, out);
            long unit = (i + 1 < text.size() && text[i + 1] == u'u') ? HexRun(text, i + 2, 4) : -1;
            if (unit >= 0) {
                out.push_back(static_cast<char16_t>(unit));
                i += 6;
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        FlushBytes(bytes, out);
        out.push_back(c == u'+' ? u' ' : c);
        ++i;
    }
    FlushBytes(bytes, out);
    ReplaceLoneSurrogates(out);
    return out;
}
