/*
 * Builds constant BSTRs on demand without a lock and frees them together. Get publishes its string
 * in m_cached and then links the object into g_built; FreeLazyBstrs walks those links.
 */
#include "util/lazy_bstr.h"

#include <new>

namespace {
// The constants whose BSTR has been built, for FreeLazyBstrs.
std::atomic<LazyBstr*> g_built{nullptr};
}  // namespace

BSTR LazyBstr::Get() {
    BSTR cached = m_cached.load(std::memory_order_acquire);
    if (cached != nullptr) return cached;
    BSTR made = nullptr;
    if (m_literal != nullptr)
        made = SysAllocString(m_literal);
    else if (m_loader != nullptr && m_module != nullptr)
        made = m_loader(*m_module, m_resourceId);
    BSTR expected = nullptr;
    if (made != nullptr) {
        // Racing threads may each build a string. The loser frees its own copy and returns the
        // winner's, so callers share one BSTR.
        if (m_cached.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            LazyBstr* head = g_built.load(std::memory_order_relaxed);
            do {
                m_nextBuilt = head;
            } while (!g_built.compare_exchange_weak(head, this, std::memory_order_release,
                                                    std::memory_order_relaxed));
        } else {
            SysFreeString(made);
        }
    }
    cached = m_cached.load(std::memory_order_acquire);
    // Reached for a missing resource string or an absent literal and loader too, not just for
    // exhausted memory.
    if (cached == nullptr) throw std::bad_alloc();
    return cached;
}

void LazyBstr::Free() {
    SysFreeString(m_cached.exchange(nullptr));
}

void FreeLazyBstrs() {
    LazyBstr* next = g_built.exchange(nullptr, std::memory_order_acq_rel);
    while (next != nullptr) {
        LazyBstr* current = next;
        // Read the link before clearing it, or the walk would stop after one object.
        next = current->m_nextBuilt;
        current->m_nextBuilt = nullptr;
        current->Free();
    }
}
