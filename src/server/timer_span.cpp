/*
 * Brackets one StartTiming and EndTiming pair on a host timer; m_started decides whether it is
 * read and closed.
 */
#include "server/timer_span.h"

TimerSpan::TimerSpan(ITimer* timer) : m_timer(timer) {
    m_started = m_timer && SUCCEEDED(m_timer->StartTiming(&m_cookie));
}

TimerSpan::~TimerSpan() {
    if (m_started) m_timer->EndTiming(m_cookie);
}

double TimerSpan::ElapsedMs() const {
    double elapsed = 0;
    if (!m_started || FAILED(m_timer->get_Elapsed(m_cookie, &elapsed))) return -1;
    return elapsed;
}
