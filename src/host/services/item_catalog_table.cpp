// The COM face of an item catalog.
#include <utility>

#include "host/com/bstr.h"
#include "host/com/com_guard.h"
#include "host/com/com_object.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/services/item_catalog.h"

namespace {

// Serves an item catalog that it only reads. Each method that builds an object sets the out
// pointer to null first, fills the new object under a local ComPtr and detaches it into the out
// pointer only at the end, so a failure halfway leaves the caller with null.
class ItemTable final : public ComObject<IImageItemTable> {
  public:
    explicit ItemTable(std::shared_ptr<const ItemCatalog> catalog) : m_catalog(std::move(catalog)) {}

    HRESULT get_DimensionNames(IStringList** names) override {
        if (names == nullptr) return E_POINTER;
        *names = nullptr;
        return GuardComCall([&]() -> HRESULT {
            ComPtr<IStringList> list;
            HRESULT hr = ZoCreateInstance(CLSID_StringList, IStringList::Iid, list.OutVoid());
            // The check at the head of the loop sees the creation result on the first pass and the
            // previous Add on later ones. The check after the loop covers the last Add, or the
            // creation when there are no dimensions.
            for (const auto& name : m_catalog->Dimensions()) {
                if (FAILED(hr)) return hr;
                hr = list->Add(Utf8ToUtf16(name).c_str());
            }
            if (FAILED(hr)) return hr;
            *names = list.Detach();
            return S_OK;
        });
    }

    HRESULT Search(BSTR where, BSTR images, VARIANT_BOOL useBox, double xmin, double ymin, double xmax, double ymax,
                   VARIANT_BOOL within, ILongList** ids) override {
        if (ids == nullptr) return E_POINTER;
        *ids = nullptr;
        return GuardComCall([&]() -> HRESULT {
            CatalogSearch search;
            search.where = std::u16string(BstrView(where));
            search.images = std::u16string(BstrView(images));
            // With useBox false the box stays unset and the four coordinates are ignored, whatever
            // they hold.
            if (useBox != VARIANT_FALSE) search.box = std::array<double, 4>{xmin, ymin, xmax, ymax};
            search.relation = within != VARIANT_FALSE ? FootprintRelation::Within : FootprintRelation::Intersects;
            std::vector<CatalogItem> items;
            HRESULT hr = m_catalog->Search(search, items);
            if (FAILED(hr)) return hr;
            ComPtr<ILongList> list;
            hr = ZoCreateInstance(CLSID_LongList, ILongList::Iid, list.OutVoid());
            for (const auto& item : items) {
                if (FAILED(hr)) return hr;
                hr = list->Add(static_cast<LONG>(item.id));
            }
            if (FAILED(hr)) return hr;
            *ids = list.Detach();
            return S_OK;
        });
    }

    HRESULT GetItem(LONG id, IPropertySet** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = nullptr;
        // Lookup by id is an ordinary catalog search whose images text is that one id, so id 7
        // searches for "7". An id that finds no item gives the same E_INVALIDARG as an id below 1.
        return GuardComCall([&]() -> HRESULT {
            if (id < 1) return E_INVALIDARG;
            CatalogSearch search;
            search.images = Utf8ToUtf16(std::to_string(id));
            std::vector<CatalogItem> items;
            HRESULT hr = m_catalog->Search(search, items);
            if (FAILED(hr)) return hr;
            if (items.empty()) return E_INVALIDARG;
            const CatalogItem& item = items.front();
            ComPtr<IPropertySet> set;
            hr = ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, set.OutVoid());
            if (FAILED(hr)) return hr;
            Set(*set, "Path", zo::Variant(Utf8ToUtf16(item.path)));
            Set(*set, "Band", zo::Variant(static_cast<LONG>(item.band)));
            Set(*set, "Variable", zo::Variant(Utf8ToUtf16(item.variable)));
            const auto& dimensions = m_catalog->Dimensions();
            for (size_t i = 0; i < dimensions.size(); ++i) {
                // The values and range ends run parallel to the dimension names, so index i must
                // mean the same dimension in all three. An absent value adds no property: a
                // dimension "Depth" with value 5 and no range end yields "Depth" but no
                // "Depth_End".
                if (item.values[i]) Set(*set, dimensions[i], zo::Variant(*item.values[i]));
                if (item.rangeEnds[i]) Set(*set, dimensions[i] + "_End", zo::Variant(*item.rangeEnds[i]));
            }
            Set(*set, "XMin", zo::Variant(item.xmin));
            Set(*set, "YMin", zo::Variant(item.ymin));
            Set(*set, "XMax", zo::Variant(item.xmax));
            Set(*set, "YMax", zo::Variant(item.ymax));
            *properties = set.Detach();
            return S_OK;
        });
    }

  private:
    // Names are UTF-8 here, as the dimension names are, and become UTF-16 only for the key.
    static void Set(IPropertySet& set, const std::string& name, const zo::Variant& value) {
        zo::BString key(Utf8ToUtf16(name));
        set.SetProperty(key.Get(), *value.Get());
    }

    // Not null, because CreateItemTable refuses an empty pointer; the methods use it unchecked.
    // Shared ownership keeps the catalog alive as long as the table.
    std::shared_ptr<const ItemCatalog> m_catalog;
};

}  // namespace

HRESULT CreateItemTable(std::shared_ptr<const ItemCatalog> catalog, IImageItemTable** table) {
    if (table == nullptr) return E_POINTER;
    *table = nullptr;
    if (!catalog) return E_INVALIDARG;
    ComPtr<IImageItemTable> made = MakeComInterface<IImageItemTable, ItemTable>(std::move(catalog));
    if (!made) return E_OUTOFMEMORY;
    *table = made.Detach();
    return S_OK;
}
