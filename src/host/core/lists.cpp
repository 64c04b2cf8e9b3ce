// The string list and the integer list.
#include <string>
#include <vector>

#include "host/com/bstr.h"
#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"
#include "host/core/vector_list.h"

namespace {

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
