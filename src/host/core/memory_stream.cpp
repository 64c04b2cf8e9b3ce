// The memory stream: a growable byte buffer.
#include <new>
#include <vector>

#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"

namespace {

class MemoryStream final : public ComObject<IMemoryStream> {
  public:
    HRESULT put_GrowBy(ULONG bytes) override {
        m_growBy = bytes;
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG count, ULONG* written) override {
        if (written != nullptr) *written = 0;
        if (count == 0) return S_OK;
        if (data == nullptr) return E_POINTER;
        try {
            if (m_growBy > 0 && m_bytes.capacity() - m_bytes.size() < count)
                m_bytes.reserve(m_bytes.size() + count + m_growBy);
            const auto* bytes = static_cast<const BYTE*>(data);
            m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::length_error&) {
            return E_OUTOFMEMORY;
        }
        if (written != nullptr) *written = count;
        return S_OK;
    }

    HRESULT GetContents(BYTE** data, std::uint64_t* length) override {
        if (data == nullptr || length == nullptr) return E_POINTER;
        *data = m_bytes.empty() ? nullptr : m_bytes.data();
        *length = m_bytes.size();
        return S_OK;
    }

    HRESULT Truncate(std::uint64_t length) override {
        if (length < m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(length));
        return S_OK;
    }

  private:
    std::vector<BYTE> m_bytes;
    ULONG m_growBy = 0;
};

}  // namespace

HRESULT CreateMemoryStream(REFIID riid, void** object) {
    return CreateComObjectFor<MemoryStream>(riid, object);
}
