#pragma once
// ZoCore's DelimitedList: a text split at a delimiter character.

#include <cstddef>
#include <string_view>
#include <vector>

#include "host/core/zo_string.h"

namespace zo {

class DelimitedList {
  public:
    // trimBlanks removes white space (blank, tab, CR, LF) around each item; skipEmpty drops
    // items that are empty (after trimming). An empty text gives no items.
    DelimitedList(std::u16string_view text, char16_t delimiter, bool trimBlanks = false,
                  bool skipEmpty = false);

    std::size_t Count() const { return m_items.size(); }
    const String& Item(std::size_t index) const { return m_items[index]; }
    const std::vector<String>& Items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

  private:
    std::vector<String> m_items;
};

}  // namespace zo
