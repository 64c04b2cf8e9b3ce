#pragma once
// The start and end of a requested time, whichever time object holds it.

#include <optional>

#include "host/com/com.h"

// OLE dates; an instant has the same start and end, an open extent end is empty.
struct TimeBounds {
    std::optional<DATE> start;
    std::optional<DATE> end;
};

// Reads an ITimeInstant, ITimeExtent or ITime; empty for anything else and for an instant
// without a time.
std::optional<TimeBounds> ReadTimeBounds(IUnknown* time);

// A start after the end (on the time line), which no valid extent has.
bool IsReversed(const TimeBounds& bounds);
// True when bounds share no moment with range; open ends reach as far as needed.
bool LiesOutside(const TimeBounds& bounds, const TimeBounds& range);
