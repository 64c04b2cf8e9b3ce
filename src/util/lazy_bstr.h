#pragma once
// LazyBstr: a process-wide constant text turned into a BSTR on first use and kept until the
// module unloads (FreeLazyBstrs). Safe to use from several threads: a compare-and-exchange
// makes exactly one BSTR win the first use.

#include <atomic>
#include <cstdint>

#include "host/com/bstr.h"

// Loads string resource id of module as a new BSTR (null when there is none).
using StringResourceLoader = BSTR (*)(const void* module, std::uint32_t id);

class LazyBstr {
  public:
    constexpr explicit LazyBstr(const char16_t* literal) : m_literal(literal) {}
    constexpr LazyBstr(std::uint32_t resourceId, const void* const* module,
                       StringResourceLoader loader)
        : m_resourceId(resourceId), m_module(module), m_loader(loader) {}
    LazyBstr(const LazyBstr&) = delete;
    LazyBstr& operator=(const LazyBstr&) = delete;

    // The cached BSTR, built on first use; std::bad_alloc when none could be made.
    BSTR Get();
    // Frees the cached BSTR (the next Get builds it again).
    void Free();

  private:
    friend void FreeLazyBstrs();
    std::atomic<BSTR> m_cached{nullptr};
    const char16_t* m_literal = nullptr;
    std::uint32_t m_resourceId = 0;
    const void* const* m_module = nullptr;
    StringResourceLoader m_loader = nullptr;
    LazyBstr* m_nextBuilt = nullptr;  // list of the constants built so far
};

// Frees the cached BSTRs of every LazyBstr built so far (module unload).
void FreeLazyBstrs();
