// The string list and the integer list.
#include <new>
#include <string>
#include <vector>

#include "host/com/bstr.h"
#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"

namespace {

class StringList final : public ComObject<IStringList> {
  public:
    HRESULT Add(LPCOLESTR text) override {
        try {
            m_items.emplace_back(text ? text : u"");
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    HRESULT get_Element(LONG index, BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return E_INVALIDARG;
        *text = SysAllocStringView(m_items[static_cast<std::size_t>(index)]);
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT RemoveAll() override {
        m_items.clear();
        return S_OK;
    }

  private:
    std::vector<std::u16string> m_items;
};

class LongList final : public ComObject<ILongList> {
  public:
    HRESULT Add(LONG value) override {
        try {
            m_items.push_back(value);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    HRESULT get_Element(LONG index, LONG* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return E_INVALIDARG;
        *value = m_items[static_cast<std::size_t>(index)];
        return S_OK;
    }
    HRESULT RemoveAll() override {
        m_items.clear();
        return S_OK;
    }

  private:
    std::vector<LONG> m_items;
};

}  // namespace

HRESULT CreateStringList(REFIID riid, void** object) {
    return CreateComObjectFor<StringList>(riid, object);
}
HRESULT CreateLongList(REFIID riid, void** object) {
    return CreateComObjectFor<LongList>(riid, object);
}
