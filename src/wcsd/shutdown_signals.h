#pragma once
// SIGINT and SIGTERM are taken by one thread that waits for them; every other thread has them
// blocked, so a signal never interrupts a request.

#include <atomic>
#include <functional>
#include <thread>

class ShutdownSignals {
public:
    // Blocks the two signals in the calling thread and in every thread it starts afterwards:
    // construct before any other thread exists.
    ShutdownSignals();
    ~ShutdownSignals() { Stop(); }
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // Starts the waiting thread; onSignal runs on it once, when a signal arrives.
    void Start(std::function<void()> onSignal);
    // Ends the waiting thread; onSignal does not run after this returns.
    void Stop();

private:
    std::thread m_thread;
    std::atomic<bool> m_finishing{false};
};
