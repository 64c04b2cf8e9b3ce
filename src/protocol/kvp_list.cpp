#include "protocol/kvp_list.h"

#include "host/core/wide_compare.h"
#include "protocol/white_space.h"

void KvpList::Append(std::u16string_view name, std::u16string_view value) {
    m_names.emplace_back(name);
    m_values.emplace_back(value);
}

const std::u16string& KvpList::Find(std::u16string_view name) const {
    static const std::u16string kEmpty;
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (EqualsIgnoreAsciiCase(m_names[i], name)) return m_values[i];
    return kEmpty;
}

std::u16string KvpList::JoinSubsets() const {
    std::u16string joined;
    bool first = true;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (!EqualsIgnoreAsciiCase(m_names[i], u"subset")) continue;
        if (!first) joined.push_back(u';');
        joined += m_values[i];
        first = false;
    }
    return joined;
}

KvpList ParseKvp(std::u16string_view text) {
    KvpList list;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'&', start);
        if (end == std::u16string_view::npos) end = text.size();
        if (end > start) {
            std::u16string_view piece = text.substr(start, end - start);
            std::size_t equals = piece.find(u'=');
            if (equals == std::u16string_view::npos) {
                list.Append(u"", TrimWhiteSpace(piece));
            } else {
                list.Append(TrimWhiteSpace(piece.substr(0, equals)),
                            TrimWhiteSpace(piece.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return list;
}
