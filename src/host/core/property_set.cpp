// The property set: ordered name/value pairs, names compared without regard to ASCII case.
#include <new>
#include <string>
#include <vector>

#include "host/core/core_objects.h"
#include "host/core/interfaces.h"
#include "host/core/object_factory.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"

namespace {

class PropertySet final : public ComObject<IPropertySet, IPropertySet2> {
  public:
    HRESULT SetProperty(BSTR name, VARIANT value) override {
        try {
            zo::Variant copy;
            HRESULT hr = VariantCopy(copy.Get(), &value);
            if (FAILED(hr)) return hr;
            if (Entry* existing = Find(BstrView(name))) {
                existing->value = std::move(copy);
            } else {
                m_entries.push_back({std::u16string(BstrView(name)), std::move(copy)});
            }
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT GetProperty(BSTR name, VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        const Entry* entry = Find(BstrView(name));
        if (entry == nullptr) return E_FAIL;
        return VariantCopy(value, entry->value.Get());
    }

    HRESULT GetAllProperties(VARIANT* names, VARIANT* values) override {
        if (names == nullptr || values == nullptr) return E_POINTER;
        VariantInit(names);
        VariantInit(values);
        ULONG count = static_cast<ULONG>(m_entries.size());
        SAFEARRAY* nameArray = SafeArrayCreateVector(VT_BSTR, 0, count);
        SAFEARRAY* valueArray = SafeArrayCreateVector(VT_VARIANT, 0, count);
        if (nameArray == nullptr || valueArray == nullptr) {
            SafeArrayDestroy(nameArray);
            SafeArrayDestroy(valueArray);
            return E_OUTOFMEMORY;
        }
        for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
            zo::BString name(m_entries[i].name);
            HRESULT hr = SafeArrayPutElement(nameArray, &i, name.Get());
            if (SUCCEEDED(hr)) hr = SafeArrayPutElement(valueArray, &i, m_entries[i].value.Get());
            if (FAILED(hr)) {
                SafeArrayDestroy(nameArray);
                SafeArrayDestroy(valueArray);
                return hr;
            }
        }
        names->vt = VT_ARRAY | VT_BSTR;
        names->parray = nameArray;
        values->vt = VT_ARRAY | VT_VARIANT;
        values->parray = valueArray;
        return S_OK;
    }

    // S_FALSE when there is no such name.
    HRESULT RemoveProperty(BSTR name) override {
        std::u16string_view wanted = BstrView(name);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (EqualsIgnoreAsciiCase(it->name, wanted)) {
                m_entries.erase(it);
                return S_OK;
            }
        }
        return S_FALSE;
    }

    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<LONG>(m_entries.size());
        return S_OK;
    }

    HRESULT RemoveAllProperties() override {
        m_entries.clear();
        return S_OK;
    }

  private:
    struct Entry {
        std::u16string name;
        zo::Variant value;
    };

    Entry* Find(std::u16string_view name) {
        for (Entry& entry : m_entries)
            if (EqualsIgnoreAsciiCase(entry.name, name)) return &entry;
        return nullptr;
    }

    std::vector<Entry> m_entries;
};

}  // namespace

HRESULT CreatePropertySet(REFIID riid, void** object) {
    return CreateComObjectFor<PropertySet>(riid, object);
}
