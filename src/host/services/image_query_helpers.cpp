// The raster helpers of image services: a service's band properties by band, and the where
// clause of a multidimensional selection.
#include <string>

#include "host/com/bstr.h"
#include "host/com/com_guard.h"
#include "host/com/safearray.h"
#include "host/core/zo_string.h"
#include "host/services/image_interfaces.h"
#include "host/services/item_catalog_where.h"

namespace RasterUtil {

HRESULT ConstructQueryExpression(IUnknown* definition, IMultidimensionalInfo*, IWorkspace*,
                                 IUnknown*, BSTR* where) {
    if (where == nullptr) return E_POINTER;
    *where = nullptr;
    return GuardComCall([&]() -> HRESULT {
        // The one form the item catalog runs (item_catalog_where.h).
        std::u16string clause;
        HRESULT hr = BuildItemWhereClause(definition, clause);
        if (FAILED(hr)) return hr;
        *where = SysAllocStringView(clause);
        return *where ? S_OK : E_OUTOFMEMORY;
    });
}

}  // namespace RasterUtil

namespace RasterKeyPropertiesHelper {

HRESULT GetBandProperties(IPropertySet* keyProperties, LONG band, IPropertySet** bandProperties) {
    if (bandProperties == nullptr) return E_POINTER;
    *bandProperties = nullptr;
    if (keyProperties == nullptr) return E_INVALIDARG;
    zo::BString name(kKeyPropertyBandProperties);
    zo::Variant bands;
    if (FAILED(keyProperties->GetProperty(name.Get(), bands.Out())) ||
        bands.Type() != (VT_ARRAY | VT_UNKNOWN) || bands.Get()->parray == nullptr)
        return S_FALSE;
    IUnknown* element = nullptr;
    if (FAILED(SafeArrayGetElement(bands.Get()->parray, &band, &element)) || element == nullptr)
        return S_FALSE;
    ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(element);
    if (FAILED(QueryInterfaceAs(held.Get(), bandProperties)) || *bandProperties == nullptr)
        return S_FALSE;
    return S_OK;
}

}  // namespace RasterKeyPropertiesHelper
