#pragma once
// Interfaces of the host's time objects: a time value, instants, extents, a time reference and
// the service-side check of a requested time.
//
// Every time is UTC and held as an OLE Automation date: days since 1899-12-30 00:00, the
// fraction being the time of day. Before 1899-12-30 the fraction still counts forward from
// midnight: -1.25 is 1899-12-29 06:00.

#include "host/com/com.h"

// Shapes of the time texts a time value parses (the classification of a time parameter). In
// every shape 'T' between date and time and a closing 'Z' may also have become blanks.
enum TimeTextShape : LONG {
    kTimeTextSeconds = 1,            // yyyy-MM-dd HH:mm:ss
    kTimeTextMinutes = 2,            // yyyy-MM-dd HH:mm
    kTimeTextHours = 3,              // yyyy-MM-dd HH
    kTimeTextDate = 4,               // yyyy-MM-dd
    kTimeTextYearMonth = 5,          // yyyy-MM
    kTimeTextFractionalSeconds = 6,  // yyyy-MM-dd HH:mm:ss.fff (any number of digits)
    kTimeTextYear = 18,              // yyyy
};

// One point in time.
struct ITime : IUnknown {
    static constexpr GUID Iid = {
        0xFBCB6AEA, 0x5F8E, 0x409D, {0xB7, 0xED, 0x65, 0x7D, 0x95, 0x0F, 0x0B, 0xE9}};
    // E_INVALIDARG (value unchanged) for a date that is not finite or lies outside
    // 0100-01-01 .. 9999-12-31 23:59:59.
    virtual HRESULT put_OleDate(DATE date) = 0;
    virtual HRESULT get_OleDate(DATE* date) = 0;
    // Parses text of the given shape (TimeTextShape); blanks around the text are ignored.
    // E_INVALIDARG (value unchanged) when the text does not have that shape or names no
    // calendar time (month 13, February 30, hour 24, ...).
    virtual HRESULT ParseTimeText(BSTR text, LONG shape) = 0;
    // Formats the time rounded to the nearest second. Pattern fields: yyyy (four-digit year),
    // yy, MM/M, dd/d, HH/H (24-hour), mm/m, ss/s; every other character is copied as it stands,
    // so "yyyy-MM-ddTHH:mm:ssZ" gives 2014-03-01T12:00:00Z in every locale.
    virtual HRESULT QueryTimeString(BSTR pattern, BSTR* text) = 0;
    // *order is -1, 0 or 1 as this time is before, equal to or after the other.
    virtual HRESULT Compare(ITime* other, LONG* order) = 0;
};

// A single requested or recorded instant. Holds its own copy of the time.
struct ITimeInstant : IUnknown {
    static constexpr GUID Iid = {
        0x4EBC89FA, 0xA919, 0x47AF, {0x9A, 0x0D, 0xD4, 0x08, 0x78, 0x2A, 0xC9, 0x88}};
    // E_POINTER for a null time.
    virtual HRESULT put_Time(ITime* time) = 0;
    // A new time object with the instant's value; E_FAIL while none was set.
    virtual HRESULT get_Time(ITime** time) = 0;
};

// A span from a start to an end time. Either end may be missing (open); a start after the end
// is kept as given and lies outside every time reference.
struct ITimeExtent : IUnknown {
    static constexpr GUID Iid = {
        0x17328A03, 0x7ACE, 0x4B2F, {0x8F, 0x36, 0x73, 0x82, 0x28, 0x3D, 0xA7, 0x28}};
    // Copies both values; a null argument leaves that end open.
    virtual HRESULT SetExtent(ITime* start, ITime* end) = 0;
    // New time objects with the end values; S_OK with null for an open end.
    virtual HRESULT get_StartTime(ITime** time) = 0;
    virtual HRESULT get_EndTime(ITime** time) = 0;
};

// The frame a service's times are valid in: its valid extent (no extent, or an open end, means
// unbounded on that side).
struct ITimeReference : IUnknown {
    static constexpr GUID Iid = {
        0xE69FFED9, 0x44FA, 0x4B7C, {0xA4, 0x00, 0x12, 0xAF, 0x3D, 0x57, 0x66, 0x9E}};
    // Copies the extent; null makes every time valid.
    virtual HRESULT put_ValidExtent(ITimeExtent* extent) = 0;
    // A copy of the valid extent; S_OK with null when there is none.
    virtual HRESULT get_ValidExtent(ITimeExtent** extent) = 0;
    // time is an ITimeInstant, an ITimeExtent or an ITime. An instant lies outside when it is
    // before the valid start or after the valid end; an extent when it shares no moment with
    // the valid extent or its start is after its end. E_INVALIDARG for any other object or an
    // instant without a time.
    virtual HRESULT IsOutside(IUnknown* time, VARIANT_BOOL* outside) = 0;
};

// Status of the service time object after a requested time was handed to it.
enum ServiceTimeStatus : LONG {
    kServiceTimeValid = 0,
    kServiceTimeOutside = 1,  // the time lies outside the service's time reference
    kServiceTimeInvalid = 2,  // not an instant or extent, or an instant without a time
};

// The time object of a service whose data carries time: it holds the service's time reference
// and checks the time a request asks for.
struct IServiceTime : IUnknown {
    static constexpr GUID Iid = {
        0x075E5B1A, 0xEDAE, 0x4869, {0x93, 0x95, 0x06, 0x68, 0x08, 0xB4, 0xC2, 0x13}};
    virtual HRESULT putref_TimeReference(ITimeReference* reference) = 0;
    // S_OK with null when none was set (every time is then valid).
    virtual HRESULT get_TimeReference(ITimeReference** reference) = 0;
    // Takes the requested instant or extent and sets the status flag (ServiceTimeStatus).
    virtual HRESULT put_RequestedTime(IUnknown* time) = 0;
    virtual HRESULT get_Status(LONG* status) = 0;
};

// Offered by a service object that can answer time requests.
struct ITimeAwareService : IUnknown {
    static constexpr GUID Iid = {
        0x3EDCF57A, 0xF327, 0x4790, {0x9F, 0xB6, 0x58, 0xA4, 0x36, 0xAD, 0xF1, 0xEE}};
    virtual HRESULT get_SupportsTime(VARIANT_BOOL* supported) = 0;
    // The service's time object; S_OK with null when the service has no time.
    virtual HRESULT get_ServiceTime(IServiceTime** time) = 0;
};
