#pragma once
// What the host's list objects share: items in a vector, their count, bounds and clearing.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "host/com/com_object.h"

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
