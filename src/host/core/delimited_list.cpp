#include "host/core/delimited_list.h"

namespace zo {
namespace {
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string_view Trim(std::u16string_view item) {
    while (!item.empty() && IsBlank(item.front())) item.remove_prefix(1);
    while (!item.empty() && IsBlank(item.back())) item.remove_suffix(1);
    return item;
}
}  // namespace

DelimitedList::DelimitedList(std::u16string_view text, char16_t delimiter, bool trimBlanks,
                             bool skipEmpty) {
    if (text.empty()) return;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(delimiter, start);
        std::u16string_view item = text.substr(start, end == text.npos ? text.npos : end - start);
        if (trimBlanks) item = Trim(item);
        if (!(skipEmpty && item.empty())) m_items.emplace_back(item);
        if (end == text.npos) break;
        start = end + 1;
    }
}

}  // namespace zo
