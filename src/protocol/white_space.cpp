#include "protocol/white_space.h"

bool IsWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string_view TrimLeadingWhiteSpace(std::u16string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsWhiteSpace(text[begin])) ++begin;
    return text.substr(begin);
}

std::u16string_view TrimWhiteSpace(std::u16string_view text) {
    text = TrimLeadingWhiteSpace(text);
    std::size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
    return text.substr(0, end);
}
