#pragma once
// The decoded key-value request: names and values in request order, looked up without regard
// to case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class KvpList {
public:
    void Append(std::u16string_view name, std::u16string_view value);

    std::size_t Count() const { return m_names.size(); }
    const std::u16string& Name(std::size_t index) const { return m_names[index]; }
    const std::u16string& Value(std::size_t index) const { return m_values[index]; }

    // The value of the first pair of that name; empty when there is none.
    const std::u16string& Find(std::u16string_view name) const;
    // The values of every "subset" pair, in request order, joined with ";".
    std::u16string JoinSubsets() const;

private:
    std::vector<std::u16string> m_names;
    std::vector<std::u16string> m_values;
};

// Splits a decoded request at "&" (runs of "&" give no pairs) and each piece at its first "="
// (a piece without one is a value with an empty name); both sides are trimmed of white space.
KvpList ParseKvp(std::u16string_view text);
