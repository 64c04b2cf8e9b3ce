/*
 * Copies strings into large blocks of 32-bit words, each with its length prefix and terminating
 * zero, and hands out the address just after the prefix. Pack looks for an equal text first and
 * starts a new block when the last has no room. Seal drops the lookup but not the blocks, so texts
 * handed out stay valid.
 */
#include "server/packed_texts.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr std::size_t kBlockWords = 16 * 1024;  // 64 KiB
}

BSTR PackedTexts::Pack(BSTR text) {
    if (text == nullptr) return nullptr;
    const std::uint32_t bytes = SysStringByteLen(text);
    const std::u16string_view view(text, bytes / 2);
    if (auto found = m_known.find(view); found != m_known.end()) return found->second;
    // Length prefix, the characters and two zero bytes, in whole words.
    const std::size_t words = 1 + (std::size_t{bytes} + 2 + 3) / 4;
    // The rest of the old block is left unused. A text larger than kBlockWords gets a block of its
    // own size.
    if (m_blocks.empty() || m_size - m_used < words) {
        const std::size_t size = std::max(words, kBlockWords);
        m_blocks.push_back(std::make_unique<std::uint32_t[]>(size));
        m_used = 0;
        m_size = size;
    }
    std::uint32_t* place = m_blocks.back().get() + m_used;
    m_used += words;
    place[0] = bytes;
    auto* chars = reinterpret_cast<unsigned char*>(place + 1);
    std::memcpy(chars, text, bytes);
    chars[bytes] = 0;
    chars[bytes + 1] = 0;
    BSTR packed = reinterpret_cast<BSTR>(chars);
    // The key views the packed copy, not the caller's text, which may be freed after the call.
    m_known.emplace(std::u16string_view(packed, bytes / 2), packed);
    return packed;
}

void PackedTexts::Seal() { std::unordered_map<std::u16string_view, BSTR>().swap(m_known); }
