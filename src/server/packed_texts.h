#pragma once
// Texts that live as long as one owner, packed into a few large blocks instead of one
// allocation each, each distinct text once. The texts handed out are valid strings of the
// host's string type (length prefix, terminating zero) for reading; they are never freed one
// by one, only with the whole object.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/com/com.h"

class PackedTexts {
  public:
    PackedTexts() = default;
    PackedTexts(const PackedTexts&) = delete;
    PackedTexts& operator=(const PackedTexts&) = delete;

    // The packed copy of text (null for null); the same pointer for texts alike. Throws
    // std::bad_alloc when memory runs out.
    BSTR Pack(BSTR text);
    // Lets go of what finds texts alike: later texts are packed again even when alike.
    void Seal();

  private:
    std::vector<std::unique_ptr<std::uint32_t[]>> m_blocks;
    std::size_t m_used = 0;  // words of the last block in use
    std::size_t m_size = 0;  // words of the last block
    std::unordered_map<std::u16string_view, BSTR> m_known;
};
