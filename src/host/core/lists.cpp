// The string list and the integer list.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/com/bstr.h"
#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"

namespace {

// What both lists share: items in a vector, their count, bounds and clearing.
template <class Interface, class Item>
class VectorList : public ComObject<Interface> {
  public:
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    HRESULT RemoveAll() override {
        m_items.clear();
        return S_OK;
    }

  protected:
    template <class Value>
    HRESULT Append(Value&& value) {
        try {
            m_items.emplace_back(std::forward<Value>(value));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    bool InRange(LONG index) const {
        return index >= 0 && static_cast<std::size_t>(index) < m_items.size();
    }
    const Item& At(LONG index) const { return m_items[static_cast<std::size_t>(index)]; }

  private:
    std::vector<Item> m_items;
};

class StringList final : public VectorList<IStringList, std::u16string> {
  public:
    HRESULT Add(LPCOLESTR text) override { return Append(text ? text : u""); }
    HRESULT get_Element(LONG index, BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        if (!InRange(index)) return E_INVALIDARG;
        *text = SysAllocStringView(At(index));
        return *text ? S_OK : E_OUTOFMEMORY;
    }
};

class LongList final : public VectorList<ILongList, LONG> {
  public:
    HRESULT Add(LONG value) override { return Append(value); }
    HRESULT get_Element(LONG index, LONG* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        if (!InRange(index)) return E_INVALIDARG;
        *value = At(index);
        return S_OK;
    }
};

}  // namespace

HRESULT CreateStringList(REFIID riid, void** object) {
    return CreateComObjectFor<StringList>(riid, object);
}
HRESULT CreateLongList(REFIID riid, void** object) {
    return CreateComObjectFor<LongList>(riid, object);
}
