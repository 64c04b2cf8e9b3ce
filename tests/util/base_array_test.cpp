// BaseArray growth, insertion order, bounds and allocation failures.
#include "util/base_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes a distinct element from a small number for both integer and pointer types. The pointers
// are only compared, never dereferenced; 0 gives null.
template <class T>
T ValueOf(int i) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<std::intptr_t>(i));
    else
        return T(i);
}

// Capacities seen after each of count appends.
template <class T>
std::vector<std::int32_t> CapacitySteps(int count) {
    // The list starts with the capacity of the empty array. The values are read back at the end to
    // show that growing kept them in order.
    BaseArray<T> array;
    std::vector<std::int32_t> steps{array.Capacity()};
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(array.Insert(ValueOf<T>(i)));
        if (array.Capacity() != steps.back()) steps.push_back(array.Capacity());
    }
    for (int i = 0; i < count; ++i) EXPECT_EQ(array[i], ValueOf<T>(i));
    return steps;
}

// A heap that refuses after a given number of allocations.
int g_allocationsLeft = 0;
// g_allocationsLeft is the number of requests that will still succeed; each success uses one up,
// and from 0 on the result is null.
void* LimitedAllocate(std::size_t bytes) {
    if (g_allocationsLeft <= 0) return nullptr;
    --g_allocationsLeft;
    return std::malloc(bytes);
}
constexpr BaseArrayHeap kLimitedHeap{LimitedAllocate, std::free};

}  // namespace

TEST(BaseArray, GrowsByTheFixedSequence) {
    // Each capacity is (previous + 1) * 3 / 2, rounded down: 8 gives 13, 13 gives 21. With 8-byte
    // pointers, the starting 8 and 16 both make 64 bytes. In the last case the 60th element just
    // fits, so no further step appears.
    EXPECT_EQ(CapacitySteps<void*>(60), (std::vector<std::int32_t>{8, 13, 21, 33, 51, 78}));
    EXPECT_EQ(CapacitySteps<std::int64_t>(9), (std::vector<std::int32_t>{8, 13}));
    EXPECT_EQ(CapacitySteps<std::int32_t>(60), (std::vector<std::int32_t>{16, 25, 39, 60}));
}

TEST(BaseArray, InsertsAtAPositionOrAtTheEnd) {
    BaseArray<std::int32_t> array;
    for (std::int32_t v : {1, 2, 4}) array.Insert(v);
    // The second argument is the position. 3 goes before 4, 0 goes to the front, 5 lands at the
    // end because position 5 equals the count, and the negative position appends 6.
    ASSERT_TRUE(array.Insert(3, 2));
    ASSERT_TRUE(array.Insert(0, 0));
    ASSERT_TRUE(array.Insert(5, 5));
    ASSERT_TRUE(array.Insert(6, -7));
    EXPECT_EQ(std::vector<std::int32_t>(array.begin(), array.end()),
              (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));

    // The same when the insertion has to grow the storage.
    BaseArray<void*> pointers;
    // The values 0, 2 to 14 fill all eight places, so the next insertion must grow. Index 3 keeps
    // 6, and 8 moves from index 4 to 5.
    for (std::intptr_t i = 0; i < 8; ++i) pointers.Insert(reinterpret_cast<void*>(i * 2));
    ASSERT_TRUE(pointers.Insert(reinterpret_cast<void*>(7), 4));
    EXPECT_EQ(pointers.Capacity(), 13);
    EXPECT_EQ(pointers.Count(), 9);
    EXPECT_EQ(pointers[3], reinterpret_cast<void*>(6));
    EXPECT_EQ(pointers[4], reinterpret_cast<void*>(7));
    EXPECT_EQ(pointers[5], reinterpret_cast<void*>(8));
}

TEST(BaseArray, PositionsBeyondTheCountAreOutOfBounds) {
    BaseArray<std::int32_t> array;
    array.Insert(1);
    try {
        // With one element, position 1 would still append; 2 is the first one out of bounds.
        array.Insert(2, 2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "value outside of BaseArray bounds");
    }
    EXPECT_EQ(array.Count(), 1);
}

TEST(BaseArray, ClearFreesTheStorageAndTheArrayStaysUsable) {
    BaseArray<void*> array;
    // Null pointers count as ordinary elements. After Clear the next insertion starts again at
    // capacity 8, not at the size reached before.
    for (int i = 0; i < 20; ++i) array.Insert(nullptr);
    array.Clear();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_TRUE(array.OwnsStorage());
    ASSERT_TRUE(array.Insert(&array));
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array[0], &array);
}

TEST(BaseArray, AllocationFailuresAndBorrowedStorage) {
    g_allocationsLeft = 0;
    // The constructor itself allocates, so it throws when the heap gives nothing.
    EXPECT_THROW(BaseArray<std::int32_t>{&kLimitedHeap}, std::bad_alloc);

    // The single allocation goes to the constructor. The 17th value needs a second one, and its
    // refusal must return false and leave the 16 stored values as they were.
    g_allocationsLeft = 1;
    BaseArray<std::int32_t> full(&kLimitedHeap);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(full.Insert(i));
    EXPECT_FALSE(full.Insert(16));
    EXPECT_EQ(full.Count(), 16);
    EXPECT_EQ(full.Capacity(), 16);
    EXPECT_EQ(full[15], 15);

    // Clear gives the storage back but does not refill the allowance, so the next insertion fails
    // and the capacity stays 0.
    full.Clear();
    EXPECT_FALSE(full.Insert(1));
    EXPECT_EQ(full.Capacity(), 0);

    // Borrowed storage is written in place and cannot grow: the third value is refused without an
    // exception.
    std::int32_t storage[2];
    BaseArray<std::int32_t> borrowed(storage, 2);
    EXPECT_TRUE(borrowed.Insert(1));
    EXPECT_TRUE(borrowed.Insert(2));
    EXPECT_FALSE(borrowed.Insert(3));
    EXPECT_EQ(storage[1], 2);

    // With no storage at all, insertion throws instead of returning false.
    BaseArray<std::int32_t> none(nullptr, 0);
    try {
        none.Insert(1);
        FAIL() << "no exception";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "Reserved is less than elements");
    }
}
