/*
 * Finishes a timing and leaves the caller's timer pointer null; a null timer is accepted.
 */
#include "util/host_object.h"

void EndTiming(LONG cookie, ComPtr<ITimer>& timer) {
    if (timer) timer->EndTiming(cookie);
    timer.Reset();
}
