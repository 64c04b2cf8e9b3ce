#include "host/time/time_bounds.h"

#include "host/time/interfaces.h"
#include "host/time/ole_date.h"

namespace {

bool ReadDate(ITime* time, std::optional<DATE>& date) {
    date.reset();
    if (time == nullptr) return true;
    DATE value = 0.0;
    if (FAILED(time->get_OleDate(&value))) return false;
    date = value;
    return true;
}

}  // namespace

std::optional<TimeBounds> ReadTimeBounds(IUnknown* time) {
    if (time == nullptr) return std::nullopt;
    ComPtr<ITimeInstant> instant;
    ComPtr<ITimeExtent> extent;
    ComPtr<ITime> value;
    TimeBounds bounds;
    if (SUCCEEDED(QueryInterfaceAs(time, instant.Out()))) {
        if (FAILED(instant->get_Time(value.Out())) || !ReadDate(value.Get(), bounds.start))
            return std::nullopt;
        if (!bounds.start) return std::nullopt;
        bounds.end = bounds.start;
        return bounds;
    }
    if (SUCCEEDED(QueryInterfaceAs(time, extent.Out()))) {
        ComPtr<ITime> end;
        if (FAILED(extent->get_StartTime(value.Out())) || FAILED(extent->get_EndTime(end.Out())))
            return std::nullopt;
        if (!ReadDate(value.Get(), bounds.start) || !ReadDate(end.Get(), bounds.end))
            return std::nullopt;
        return bounds;
    }
    if (SUCCEEDED(QueryInterfaceAs(time, value.Out()))) {
        if (!ReadDate(value.Get(), bounds.start)) return std::nullopt;
        bounds.end = bounds.start;
        return bounds;
    }
    return std::nullopt;
}

bool IsReversed(const TimeBounds& bounds) {
    return bounds.start && bounds.end && LinearDays(*bounds.start) > LinearDays(*bounds.end);
}

bool LiesOutside(const TimeBounds& bounds, const TimeBounds& range) {
    if (range.end && bounds.start && LinearDays(*bounds.start) > LinearDays(*range.end))
        return true;
    if (range.start && bounds.end && LinearDays(*bounds.end) < LinearDays(*range.start))
        return true;
    return false;
}
