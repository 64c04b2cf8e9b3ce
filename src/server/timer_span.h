#pragma once
// One span measured on a host timer: the timing starts when the span is made and ends when it
// goes out of scope. Without a timer (or when the timer does not start) nothing is measured and
// the elapsed time reads -1.

#include "host/com/com.h"
#include "host/core/interfaces.h"

class TimerSpan {
  public:
    explicit TimerSpan(ITimer* timer);
    ~TimerSpan();
    TimerSpan(const TimerSpan&) = delete;
    TimerSpan& operator=(const TimerSpan&) = delete;

    // Milliseconds since the span started; -1 when nothing is measured.
    double ElapsedMs() const;

  private:
    ComPtr<ITimer> m_timer;
    LONG m_cookie = 0;
    bool m_started = false;
};
