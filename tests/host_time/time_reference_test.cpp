/*
 * Checks how times are judged against a valid extent, first directly through a time reference and
 * then through the status of a service time. The helpers build a reference from two dates and ask
 * it about an instant, an extent or a plain time. An extent is outside when it shares no moment
 * with the valid one or when it is reversed, and objects holding no time are reported separately
 * from times outside. The last test covers what instants and extents do with the times given to
 * them.
 */
#include <limits>

#include "time_fixture.h"

namespace {

using timetest::Create;
using timetest::ExtentOf;
using timetest::InstantAt;
using timetest::TimeAt;

// ExtentOf compares each date with itself. NaN is unequal to itself, so it passes a null time for
// that end.
constexpr DATE kOpen = std::numeric_limits<double>::quiet_NaN();
constexpr DATE k2010Jan1 = 40179.0;
// Midnight at the start of the day, so the valid extent used below ends there and later hours of
// December 31 lie outside it.
constexpr DATE k2010Dec31 = 40543.0;

ComPtr<ITimeReference> ReferenceOver(DATE start, DATE end) {
    auto reference = Create<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(reference->put_ValidExtent(ExtentOf(start, end).Get()), S_OK);
    return reference;
}

bool Outside(ITimeReference* reference, IUnknown* time) {
    // Starts at neither VARIANT_TRUE nor VARIANT_FALSE. Only VARIANT_TRUE counts as outside.
    VARIANT_BOOL outside = 5;
    EXPECT_EQ(reference->IsOutside(time, &outside), S_OK);
    return outside == VARIANT_TRUE;
}

TEST(TimeReference, TellsInstantsAndExtentsOutsideTheValidExtent) {
    struct Case {
        const char* name;
        DATE validStart, validEnd;
        DATE start, end;  // equal: an instant
        bool outside;
    };
    // Both ends of the valid extent belong to it, and a partial overlap is enough: 40000 to 40200
    // reaches past 40179, so it is not outside. The reversed extent is outside although both of
    // its dates lie within the valid range.
    const Case cases[] = {
        {"instant inside", k2010Jan1, k2010Dec31, 40330.0, 40330.0, false},
        {"instant on the start", k2010Jan1, k2010Dec31, k2010Jan1, k2010Jan1, false},
        {"instant on the end", k2010Jan1, k2010Dec31, k2010Dec31, k2010Dec31, false},
        {"instant a second before", k2010Jan1, k2010Dec31, k2010Jan1 - 1.0 / 86400,
         k2010Jan1 - 1.0 / 86400, true},
        {"instant after", k2010Jan1, k2010Dec31, k2010Dec31 + 1.0, k2010Dec31 + 1.0, true},
        {"extent overlapping the start", k2010Jan1, k2010Dec31, 40000.0, 40200.0, false},
        {"extent around", k2010Jan1, k2010Dec31, 39000.0, 42000.0, false},
        {"extent before", k2010Jan1, k2010Dec31, 39000.0, 40000.0, true},
        {"extent after", k2010Jan1, k2010Dec31, 41000.0, 42000.0, true},
        {"reversed extent inside", k2010Jan1, k2010Dec31, 40400.0, 40300.0, true},
        {"open extent end", k2010Jan1, k2010Dec31, 40000.0, kOpen, false},
        {"open extent start after", k2010Jan1, k2010Dec31, kOpen, 40000.0, true},
        {"open valid end", k2010Jan1, kOpen, 99999.0, 99999.0, false},
        {"open valid start", kOpen, k2010Dec31, -5000.0, -5000.0, false},
        // Before 1899-12-30 the larger number can be the earlier time: -1.4 is 09:36, between
        // -1.25 (06:00) and -1.5 (12:00) on 1899-12-29.
        {"pre-epoch instant inside", -1.25, -1.5, -1.4, -1.4, false},
        {"pre-epoch instant after", -1.25, -1.5, -1.6, -1.6, true},
        {"pre-epoch instant before", -1.25, -1.5, -1.1, -1.1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = ReferenceOver(c.validStart, c.validEnd);
        // A row with an open end becomes an extent, since NaN equals nothing. Both branches are
        // wrapped as IUnknown because the conditional needs one common type.
        ComPtr<IUnknown> time = c.start == c.end ? ComPtr<IUnknown>(InstantAt(c.start).Get())
                                                 : ComPtr<IUnknown>(ExtentOf(c.start, c.end).Get());
        EXPECT_EQ(Outside(reference.Get(), time.Get()), c.outside);
    }
}

TEST(TimeReference, WithoutAValidExtentOnlyReversedExtentsAreOutside) {
    auto reference = Create<ITimeReference>(CLSID_TimeReference);
    EXPECT_FALSE(Outside(reference.Get(), InstantAt(-600000.0).Get()));
    // A bare time object is accepted too, not only instants and extents.
    EXPECT_FALSE(Outside(reference.Get(), TimeAt(2900000.0).Get()));
    EXPECT_FALSE(Outside(reference.Get(), ExtentOf(1.0, 2.0).Get()));
    EXPECT_TRUE(Outside(reference.Get(), ExtentOf(2.0, 1.0).Get()));
    ComPtr<ITimeExtent> valid;
    // An unset valid extent is not an error: the call succeeds and yields null.
    ASSERT_EQ(reference->get_ValidExtent(valid.Out()), S_OK);
    EXPECT_FALSE(valid);
}

TEST(TimeReference, RefusesObjectsThatHoldNoTime) {
    auto reference = ReferenceOver(k2010Jan1, k2010Dec31);
    // Starts as VARIANT_TRUE so that the final check can show the refusals wrote VARIANT_FALSE.
    // The three refused inputs are an object that is no time, a null pointer and an instant whose
    // time was never set.
    VARIANT_BOOL outside = VARIANT_TRUE;
    EXPECT_EQ(reference->IsOutside(reference.Get(), &outside), E_INVALIDARG);
    EXPECT_EQ(reference->IsOutside(nullptr, &outside), E_INVALIDARG);
    EXPECT_EQ(reference->IsOutside(Create<ITimeInstant>(CLSID_TimeInstant).Get(), &outside),
              E_INVALIDARG);
    EXPECT_EQ(outside, VARIANT_FALSE);
}

TEST(ServiceTime, StatusFollowsTheRequestedTime) {
    auto serviceTime = Create<IServiceTime>(CLSID_ServiceTime);
    // Setting the requested time succeeds even for an object without a time. The problem appears
    // only in the status, so both calls are needed for each case.
    auto status = [&](IUnknown* time) {
        EXPECT_EQ(serviceTime->put_RequestedTime(time), S_OK);
        LONG value = -1;
        EXPECT_EQ(serviceTime->get_Status(&value), S_OK);
        return value;
    };
    // Without a reference every well-formed time is valid.
    EXPECT_EQ(status(InstantAt(1.0).Get()), kServiceTimeValid);
    // A reversed extent is outside even when there is no reference to compare it with.
    EXPECT_EQ(status(ExtentOf(2.0, 1.0).Get()), kServiceTimeOutside);

    auto reference = ReferenceOver(k2010Jan1, k2010Dec31);
    ASSERT_EQ(serviceTime->putref_TimeReference(reference.Get()), S_OK);
    EXPECT_EQ(status(InstantAt(40330.0).Get()), kServiceTimeValid);
    EXPECT_EQ(status(InstantAt(30000.0).Get()), kServiceTimeOutside);
    EXPECT_EQ(status(ExtentOf(40000.0, 40200.0).Get()), kServiceTimeValid);
    // An instant without a time is invalid, not outside, because there is nothing to compare with
    // the valid extent.
    EXPECT_EQ(status(Create<ITimeInstant>(CLSID_TimeInstant).Get()), kServiceTimeInvalid);
    EXPECT_EQ(status(reference.Get()), kServiceTimeInvalid);
    EXPECT_EQ(status(InstantAt(40330.0).Get()), kServiceTimeValid);  // the flag is per request

    ComPtr<ITimeReference> held;
    ASSERT_EQ(serviceTime->get_TimeReference(held.Out()), S_OK);
    // The reference is held as the same object, unlike the times in the next test, which are
    // copied.
    EXPECT_EQ(held.Get(), reference.Get());
}

TEST(TimeSpan, InstantsAndExtentsKeepTheirOwnCopies) {
    auto time = TimeAt(10.0);
    auto instant = Create<ITimeInstant>(CLSID_TimeInstant);
    auto extent = Create<ITimeExtent>(CLSID_TimeExtent);
    ASSERT_EQ(instant->put_Time(time.Get()), S_OK);
    ASSERT_EQ(extent->SetExtent(time.Get(), nullptr), S_OK);
    // Changing the source after handing it over is the actual test. Had the instant or the extent
    // kept the pointer, the reads below would give 20.0, not 10.0.
    ASSERT_EQ(time->put_OleDate(20.0), S_OK);

    ComPtr<ITime> read;
    DATE date = 0.0;
    ASSERT_EQ(instant->get_Time(read.Out()), S_OK);
    ASSERT_EQ(read->get_OleDate(&date), S_OK);
    EXPECT_EQ(date, 10.0);
    ASSERT_EQ(extent->get_StartTime(read.Out()), S_OK);
    ASSERT_EQ(read->get_OleDate(&date), S_OK);
    EXPECT_EQ(date, 10.0);
    // An open end reads as success with a null time, and the pointer left from the start time is
    // cleared.
    ASSERT_EQ(extent->get_EndTime(read.Out()), S_OK);
    EXPECT_FALSE(read);

    auto empty = Create<ITimeInstant>(CLSID_TimeInstant);
    // Unlike an open extent end, an instant that was never given a time fails on reading, and it
    // refuses null on writing.
    EXPECT_EQ(empty->get_Time(read.Out()), E_FAIL);
    EXPECT_EQ(empty->put_Time(nullptr), E_POINTER);
}

}  // namespace
