#pragma once
// BaseArray: the growable array in which the system's lists live, for plain 8-byte values
// (COM pointers, BSTRs) or plain 32-bit values (integers). It never owns what its elements
// point to: the owner releases them element by element before clearing.
//
// Growth of a full array that owns its storage: the larger of 64 bytes and
// ((capacity + 1) * 3 / 2) elements; (capacity + 2) elements when that is less, or when it is
// above 2147483647 bytes. So 8-byte arrays grow 8, 13, 21, 33, 51, ... and 4-byte arrays
// 16, 25, 39, ...

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The heap that supplies an array's storage (the process heap unless a test gives another).
struct BaseArrayHeap {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* block);
};
const BaseArrayHeap* ProcessHeap();

inline constexpr const char* kBaseArrayBoundsMessage = "value outside of BaseArray bounds";
inline constexpr const char* kBaseArrayReservedMessage = "Reserved is less than elements";

template <class T>
class BaseArray {
    static_assert(sizeof(T) == 8 || sizeof(T) == 4, "BaseArray holds 8-byte or 4-byte values");
    static_assert(std::is_trivially_copyable_v<T>, "BaseArray holds plain values");

  public:
    static constexpr std::int32_t kInitialBytes = 64;
    static constexpr std::int32_t kElementSize = sizeof(T);

    // Allocates 64 bytes; std::bad_alloc when the heap cannot supply them.
    explicit BaseArray(const BaseArrayHeap* heap = ProcessHeap()) : m_heap(heap) {
        m_data = static_cast<T*>(m_heap->allocate(kInitialBytes));
        if (m_data == nullptr) throw std::bad_alloc();
        m_capacity = kInitialBytes / kElementSize;
    }
    // Uses storage the caller owns (capacity elements); the array never grows or frees it.
    BaseArray(T* storage, std::int32_t capacity, const BaseArrayHeap* heap = ProcessHeap())
        : m_heap(heap), m_data(storage), m_capacity(capacity), m_ownsStorage(false) {}
    BaseArray(const BaseArray&) = delete;
    BaseArray& operator=(const BaseArray&) = delete;
    ~BaseArray() { FreeStorage(); }

    // Stores value at position (negative: at the end). False when the array could not grow.
    // std::out_of_range above the count; std::length_error for an empty array without
    // storage of its own and without capacity.
    bool Insert(T value, std::int32_t position = -1) {
        if (position < 0) position = m_count;
        if (position > m_count) throw std::out_of_range(kBaseArrayBoundsMessage);
        if (m_count < m_capacity) {
            std::memmove(m_data + position + 1, m_data + position,
                         std::size_t(m_count - position) * kElementSize);
            m_data[position] = value;
            ++m_count;
            return true;
        }
        if (!m_ownsStorage) {
            if (m_count == 0 && m_capacity == 0) throw std::length_error(kBaseArrayReservedMessage);
            return false;
        }
        return GrowAndInsert(value, position);
    }

    T& operator[](std::int32_t index) { return m_data[index]; }
    const T& operator[](std::int32_t index) const { return m_data[index]; }
    std::int32_t Count() const { return m_count; }
    std::int32_t Capacity() const { return m_capacity; }
    bool OwnsStorage() const { return m_ownsStorage; }
    T* Data() { return m_data; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    // Frees owned storage; the array is then empty, without capacity, and owns what it
    // allocates next.
    void Clear() {
        FreeStorage();
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
        m_ownsStorage = true;
    }

    // Takes other's elements and storage; other is left empty, without capacity.
    void TakeFrom(BaseArray& other) {
        if (&other == this) return;
        FreeStorage();
        m_heap = other.m_heap;
        m_data = other.m_data;
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_ownsStorage = other.m_ownsStorage;
        other.m_data = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
        other.m_ownsStorage = true;
    }

    // Shows other's elements without owning them: the array cannot grow, and Clear leaves the
    // elements to other, which must outlive the view and stay unchanged while it is shown.
    void ViewOf(const BaseArray& other) {
        FreeStorage();
        m_data = other.m_data;
        m_count = other.m_count;
        m_capacity = other.m_count;
        m_ownsStorage = false;
    }

  private:
    // Size in bytes of the storage that replaces a full one of the given capacity.
    static std::int64_t GrownBytes(std::int32_t capacity) {
        std::int64_t grown = ((std::int64_t{capacity} + 1) * 3 / 2) * kElementSize;
        if (grown < kInitialBytes) grown = kInitialBytes;
        std::int64_t minimum = (std::int64_t{capacity} + 2) * kElementSize;
        if (grown < minimum || grown > 2147483647) grown = minimum;
        return grown;
    }

    bool GrowAndInsert(T value, std::int32_t position) {
        std::int64_t bytes = m_capacity == 0 ? kInitialBytes : GrownBytes(m_capacity);
        T* grown = static_cast<T*>(m_heap->allocate(std::size_t(bytes)));
        if (grown == nullptr) {
            if (m_count == 0) m_capacity = 0;
            return false;
        }
        if (m_data != nullptr) {
            std::memcpy(grown, m_data, std::size_t(position) * kElementSize);
            std::memcpy(grown + position + 1, m_data + position,
                        std::size_t(m_count - position) * kElementSize);
        }
        grown[position] = value;
        FreeStorage();
        m_data = grown;
        m_capacity = std::int32_t(bytes / kElementSize);
        ++m_count;
        return true;
    }

    void FreeStorage() {
        if (m_ownsStorage && m_data != nullptr) m_heap->release(m_data);
    }

    const BaseArrayHeap* m_heap;
    T* m_data = nullptr;
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    bool m_ownsStorage = true;
};
