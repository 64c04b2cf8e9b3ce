#include "wcsd/shutdown_signals.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t ShutdownSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

ShutdownSignals::ShutdownSignals() {
    sigset_t set = ShutdownSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ShutdownSignals::Stop() {
    if (!m_thread.joinable()) return;
    m_finishing = true;
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
}

void ShutdownSignals::Start(std::function<void()> onSignal) {
    m_thread = std::thread([this, onSignal = std::move(onSignal)] {
        sigset_t set = ShutdownSet();
        int signal = 0;
        if (sigwait(&set, &signal) == 0 && !m_finishing) onSignal();
    });
}
