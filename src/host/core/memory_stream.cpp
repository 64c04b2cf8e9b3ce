// The memory stream: a growable byte buffer that can take over a block another allocator made
// and hand its buffer on without copying.
#include <algorithm>
#include <cstring>
#include <new>

#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"

namespace {

class MemoryStream final : public ComObject<IMemoryStream> {
  public:
    ~MemoryStream() override { FreeBuffer(); }

    HRESULT put_GrowBy(ULONG bytes) override {
        m_growBy = bytes;
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG count, ULONG* written) override {
        if (written != nullptr) *written = 0;
        if (count == 0) return S_OK;
        if (data == nullptr) return E_POINTER;
        if (!Reserve(m_size + count)) return E_OUTOFMEMORY;
        std::memcpy(m_data + m_size, data, count);
        m_size += count;
        if (written != nullptr) *written = count;
        return S_OK;
    }

    HRESULT GetContents(BYTE** data, std::uint64_t* length) override {
        if (data == nullptr || length == nullptr) return E_POINTER;
        *data = m_size == 0 ? nullptr : m_data;
        *length = m_size;
        return S_OK;
    }

    HRESULT Truncate(std::uint64_t length) override {
        if (length < m_size) m_size = static_cast<std::size_t>(length);
        return S_OK;
    }

    HRESULT AppendOwned(SAFEARRAY** bytes) override {
        if (bytes == nullptr) return E_POINTER;
        if (*bytes == nullptr) return S_OK;
        ULONG count = 0;
        ByteBlockAllocator allocator;
        void* block = SafeArrayDetachBytes(*bytes, &count, &allocator);
        if (block == nullptr) {
            if (SafeArrayCount(*bytes) != 0) return E_INVALIDARG;
            SafeArrayDestroy(*bytes);
            *bytes = nullptr;
            return S_OK;
        }
        SafeArrayDestroy(*bytes);
        *bytes = nullptr;
        if (m_size == 0) {
            FreeBuffer();
            m_data = static_cast<BYTE*>(block);
            m_size = m_capacity = count;
            m_allocator = allocator;
            return S_OK;
        }
        // Earlier bytes (a multipart head) go in front: the block grows in place (large blocks
        // are remapped, not copied), its bytes move up and the head is copied before them. Room
        // for a closing text is kept, so that it does not double the block.
        const std::size_t total = m_size + count;
        void* grown = ReallocateByteBlock(allocator, block, total + kClosingRoom);
        if (grown == nullptr) {
            ReleaseByteBlock(allocator, block);
            return E_OUTOFMEMORY;
        }
        BYTE* target = static_cast<BYTE*>(grown);
        std::memmove(target + m_size, target, count);
        std::memcpy(target, m_data, m_size);
        FreeBuffer();
        m_data = target;
        m_size = total;
        m_capacity = total + kClosingRoom;
        m_allocator = allocator;
        return S_OK;
    }

    HRESULT DetachContents(SAFEARRAY** bytes) override {
        if (bytes == nullptr) return E_POINTER;
        *bytes = nullptr;
        if (m_size == 0) return S_OK;
        if (m_size > 0xFFFFFFFFu) return E_OUTOFMEMORY;
        SAFEARRAY* array = SafeArrayAdoptBytes(m_data, static_cast<ULONG>(m_size), m_allocator);
        if (array == nullptr) return E_OUTOFMEMORY;
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_allocator = {};
        *bytes = array;
        return S_OK;
    }

  private:
    static constexpr std::size_t kClosingRoom = 4096;
    bool Reserve(std::size_t needed) {
        if (needed <= m_capacity) return true;
        std::size_t capacity = std::max(needed + m_growBy, m_capacity * 2);
        capacity = std::max<std::size_t>(capacity, 256);
        void* grown = ReallocateByteBlock(m_allocator, m_data, capacity);
        if (grown == nullptr) return false;
        m_data = static_cast<BYTE*>(grown);
        m_capacity = capacity;
        return true;
    }
    void FreeBuffer() {
        if (m_data != nullptr) ReleaseByteBlock(m_allocator, m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_allocator = {};
    }

    BYTE* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    ByteBlockAllocator m_allocator;
    ULONG m_growBy = 0;
};

}  // namespace

HRESULT CreateMemoryStream(REFIID riid, void** object) {
    return CreateComObjectFor<MemoryStream>(riid, object);
}
