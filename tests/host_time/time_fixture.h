#pragma once
// Small makers for the time tests: time objects from texts and dates, through ZoCreateInstance.

#include <gtest/gtest.h>

#include <string>

#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"

namespace timetest {

inline constexpr char16_t kDateTextPattern[] = u"yyyy-MM-ddTHH:mm:ssZ";

template <class T>
ComPtr<T> Create(REFCLSID clsid) {
    ComPtr<T> object;
    EXPECT_EQ(ZoCreateInstance(clsid, IidOf<T>(), object.OutVoid()), S_OK);
    return object;
}

inline ComPtr<ITime> TimeAt(DATE date) {
    auto time = Create<ITime>(CLSID_Time);
    EXPECT_EQ(time->put_OleDate(date), S_OK);
    return time;
}

// The date text of a time, or "<failed>" when it cannot be formatted.
inline std::string Text(ITime* time, const char16_t* pattern = kDateTextPattern) {
    zo::BString text;
    if (time->QueryTimeString(zo::BString(pattern).Get(), text.Out()) != S_OK) return "<failed>";
    return text.ToUtf8();
}

inline std::string TextOf(DATE date) {
    return Text(TimeAt(date).Get());
}

inline ComPtr<ITimeInstant> InstantAt(DATE date) {
    auto instant = Create<ITimeInstant>(CLSID_TimeInstant);
    EXPECT_EQ(instant->put_Time(TimeAt(date).Get()), S_OK);
    return instant;
}

// An extent; NaN leaves that end open.
inline ComPtr<ITimeExtent> ExtentOf(DATE start, DATE end) {
    auto extent = Create<ITimeExtent>(CLSID_TimeExtent);
    ComPtr<ITime> startTime = start == start ? TimeAt(start) : ComPtr<ITime>();
    ComPtr<ITime> endTime = end == end ? TimeAt(end) : ComPtr<ITime>();
    EXPECT_EQ(extent->SetExtent(startTime.Get(), endTime.Get()), S_OK);
    return extent;
}

}  // namespace timetest
