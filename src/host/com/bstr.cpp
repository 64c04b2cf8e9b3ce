#include "host/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
constexpr std::uint32_t kMaxBytes = std::numeric_limits<std::uint32_t>::max() - 16;

// Layout: [uint32 byte length][characters][two zero bytes].
BSTR AllocateBytes(const void* source, std::uint32_t byteLength) {
    if (byteLength > kMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + byteLength + 2));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &byteLength, sizeof byteLength);
    unsigned char* chars = block + sizeof(std::uint32_t);
    if (source != nullptr)
        std::memcpy(chars, source, byteLength);
    else
        std::memset(chars, 0, byteLength);
    chars[byteLength] = 0;
    chars[byteLength + 1] = 0;
    return reinterpret_cast<BSTR>(chars);
}
}  // namespace

std::size_t WideLength(const OLECHAR* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    std::size_t n = WideLength(text);
    if (n > kMaxBytes / 2) return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(n));
}

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
    if (length > kMaxBytes / 2) return nullptr;
    return AllocateBytes(text, length * 2u);
}

BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t byteLength) {
    return AllocateBytes(bytes, byteLength);
}

BSTR SysAllocStringView(std::u16string_view text) {
    if (text.size() > kMaxBytes / 2) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

void SysFreeString(BSTR text) {
    if (text == nullptr) return;
    std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

std::uint32_t SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof bytes);
    return bytes;
}

std::uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }

bool SysReAllocString(BSTR* target, const OLECHAR* text) {
    BSTR copy = nullptr;
    if (text != nullptr) {
        copy = SysAllocString(text);
        if (copy == nullptr) return false;
    }
    SysFreeString(*target);
    *target = copy;
    return true;
}
