#pragma once
// Blocks of one size for objects made in large numbers and kept long (a catalog's rasters, one
// per coverage): carved from 64 KiB slabs next to each other instead of one allocation each
// among the short-lived ones, reused when freed, never given back. A class takes its memory
// from here with the operators of PooledAllocation. Builds that check memory use plain
// allocations, so the checker sees every object.

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define WCS_BLOCK_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WCS_BLOCK_POOL_PLAIN 1
#endif
#endif

template <std::size_t Size>
class BlockPool {
  public:
    static void* Allocate() noexcept {
#ifdef WCS_BLOCK_POOL_PLAIN
        return std::malloc(kBlock);
#else
        Pool& pool = Instance();
        std::lock_guard lock(pool.mutex);
        if (pool.free != nullptr) {
            FreeBlock* block = pool.free;
            pool.free = block->next;
            return block;
        }
        if (pool.left == 0) {
            void* slab = std::malloc(kSlabBytes);
            if (slab == nullptr) return nullptr;
            pool.next = static_cast<std::byte*>(slab);
            pool.left = kSlabBytes / kBlock;
        }
        void* block = pool.next;
        pool.next += kBlock;
        --pool.left;
        return block;
#endif
    }
    static void Free(void* memory) noexcept {
        if (memory == nullptr) return;
#ifdef WCS_BLOCK_POOL_PLAIN
        std::free(memory);
#else
        Pool& pool = Instance();
        std::lock_guard lock(pool.mutex);
        auto* block = static_cast<FreeBlock*>(memory);
        block->next = pool.free;
        pool.free = block;
#endif
    }

  private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kBlock = (Size + kAlign - 1) / kAlign * kAlign;
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    static_assert(kBlock <= kSlabBytes);
    struct Pool {
        std::mutex mutex;
        FreeBlock* free = nullptr;
        std::byte* next = nullptr;
        std::size_t left = 0;
    };
    // Kept for the process's life: objects may go after static destruction has begun.
    static Pool& Instance() {
        static Pool* pool = new Pool();
        return *pool;
    }
};

// Operators for a class T whose objects come from BlockPool<sizeof(T)>.
template <class T>
struct PooledAllocation {
    static void* operator new(std::size_t size) {
        void* memory = size == sizeof(T) ? BlockPool<sizeof(T)>::Allocate() : std::malloc(size);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return size == sizeof(T) ? BlockPool<sizeof(T)>::Allocate() : std::malloc(size);
    }
    static void operator delete(void* memory, std::size_t size) noexcept {
        if (size == sizeof(T))
            BlockPool<sizeof(T)>::Free(memory);
        else
            std::free(memory);
    }
    static void operator delete(void* memory, std::size_t size, const std::nothrow_t&) noexcept {
        operator delete(memory, size);
    }
};
