// The timing object: each cookie remembers when it was started (steady clock).
#include <chrono>
#include <map>
#include <mutex>
#include <new>

#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"

namespace {

class Timer final : public ComObject<ITimer> {
  public:
    HRESULT StartTiming(LONG* cookie) override {
        if (cookie == nullptr) return E_POINTER;
        *cookie = 0;
        try {
            std::lock_guard guard(m_lock);
            LONG id = ++m_lastCookie;
            if (id <= 0) id = m_lastCookie = 1;
            m_starts[id] = Clock::now();
            *cookie = id;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // E_INVALIDARG for a cookie that was not started here or has ended.
    HRESULT get_Elapsed(LONG cookie, double* milliseconds) override {
        if (milliseconds == nullptr) return E_POINTER;
        *milliseconds = 0;
        std::lock_guard guard(m_lock);
        auto found = m_starts.find(cookie);
        if (found == m_starts.end()) return E_INVALIDARG;
        *milliseconds =
            std::chrono::duration<double, std::milli>(Clock::now() - found->second).count();
        return S_OK;
    }
    HRESULT EndTiming(LONG cookie) override {
        std::lock_guard guard(m_lock);
        return m_starts.erase(cookie) ? S_OK : E_INVALIDARG;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::mutex m_lock;
    std::map<LONG, Clock::time_point> m_starts;
    LONG m_lastCookie = 0;
};

}  // namespace

HRESULT CreateTimer(REFIID riid, void** object) {
    return CreateComObjectFor<Timer>(riid, object);
}
