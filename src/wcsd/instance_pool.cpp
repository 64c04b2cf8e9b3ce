#include "wcsd/instance_pool.h"

InstancePool::InstancePool(std::vector<std::unique_ptr<ExtensionInstance>> instances)
    : m_free(std::move(instances)), m_size(m_free.size()) {}

std::unique_ptr<InstancePool::Lease> InstancePool::Borrow(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    if (!m_returned.wait_for(lock, timeout, [&] { return m_closed || !m_free.empty(); }) || m_closed) return nullptr;
    auto instance = std::move(m_free.back());
    m_free.pop_back();
    return std::make_unique<Lease>(this, std::move(instance));
}

void InstancePool::GiveBack(std::unique_ptr<ExtensionInstance> instance) {
    {
        std::lock_guard lock(m_lock);
        m_free.push_back(std::move(instance));
    }
    m_returned.notify_all();
}

std::vector<std::unique_ptr<ExtensionInstance>> InstancePool::Close(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    if (m_closed) return {};
    m_closed = true;
    m_returned.notify_all();
    m_returned.wait_for(lock, timeout, [&] { return m_free.size() == m_size; });
    return std::move(m_free);
}
