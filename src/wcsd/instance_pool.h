#pragma once
// A fixed set of extension instances of one service. A request borrows one instance exclusively
// and gives it back when its lease ends; a borrower waits at most the given time.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "wcsd/extension_instance.h"

class InstancePool {
public:
    class Lease {
    public:
        Lease(InstancePool* pool, std::unique_ptr<ExtensionInstance> instance)
            : m_pool(pool), m_instance(std::move(instance)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (m_instance) m_pool->GiveBack(std::move(m_instance));
        }
        ExtensionInstance& operator*() const { return *m_instance; }
        ExtensionInstance* operator->() const { return m_instance.get(); }

    private:
        InstancePool* m_pool;
        std::unique_ptr<ExtensionInstance> m_instance;
    };

    explicit InstancePool(std::vector<std::unique_ptr<ExtensionInstance>> instances);

    std::size_t Size() const { return m_size; }
    // Null when no instance became free within timeout, or the pool is closed.
    std::unique_ptr<Lease> Borrow(std::chrono::milliseconds timeout);
    // Closes the pool and takes every instance back, waiting up to timeout for borrowed ones;
    // instances still out after that are left to their leases.
    std::vector<std::unique_ptr<ExtensionInstance>> Close(std::chrono::milliseconds timeout);

private:
    void GiveBack(std::unique_ptr<ExtensionInstance> instance);

    std::mutex m_lock;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<ExtensionInstance>> m_free;
    std::size_t m_size;
    bool m_closed = false;
};
