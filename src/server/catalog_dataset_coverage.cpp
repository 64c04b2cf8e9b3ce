// A raster dataset of a workspace into one catalog entry.

#include <string>

#include "host/core/log_sink.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/workspace/interfaces.h"
#include "server/wcs_base_server.h"
#include "server/catalog_dataset_name.h"
#include "server/catalog_log.h"

namespace {

bool IsUsableReference(ISpatialReference* reference) {
    ComPtr<IUnknownCoordinateSystem> unknown;
    return reference != nullptr && FAILED(QueryInterfaceAs(reference, unknown.Out()));
}

ComPtr<IRaster> DefaultRaster(IRasterDataset* dataset) {
    ComPtr<IRaster> raster;
    if (auto second = ComPtr<IRasterDataset>(dataset).As<IRasterDataset2>()) {
        second->CreateDefaultRaster(raster.Out());
    } else {
        dataset->CreateDefaultRaster(raster.Out());
    }
    return raster;
}

// The first "idinfo/descript/abstract" text of the dataset's metadata; false when the metadata
// cannot be read.
bool ReadAbstract(IUnknown* dataset, std::u16string& abstract) {
    ComPtr<IMetadata> metadata;
    ComPtr<IXmlPropertySet> properties;
    if (FAILED(QueryInterfaceAs(dataset, metadata.Out())) || !metadata ||
        FAILED(metadata->get_Metadata(properties.Out())) || !properties)
        return false;
    zo::BString path(u"idinfo/descript/abstract");
    zo::Variant values;
    if (FAILED(properties->GetPropertyByPath(path.Get(), values.Out()))) return true;
    const VARIANT* value = values.Get();
    if (value->vt != (VT_ARRAY | VT_BSTR) || value->parray == nullptr) return true;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(value->parray, 1, &lower);
    SafeArrayGetUBound(value->parray, 1, &upper);
    if (upper < lower) return true;
    BSTR first = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(value->parray, &lower, &first))) {
        abstract = BstrView(first);
        SysFreeString(first);
    }
    return true;
}

}  // namespace

HRESULT WCSBaseServer::AddDatasetCoverage(IDataset* dataset) {
    ComPtr<IRasterDataset> rasterDataset;
    if (dataset == nullptr || FAILED(QueryInterfaceAs(dataset, rasterDataset.Out())) || !rasterDataset) return S_OK;

    ComPtr<ISpatialReference> reference;
    rasterDataset->get_SpatialReference(reference.Out());
    zo::BString reportedName;
    dataset->get_Name(reportedName.Out());
    if (!IsUsableReference(reference.Get())) {
        LogCatalogMessage(*this, CatalogMessage::DatasetWithoutCrs, kLogLevelInfo, reportedName.View());
        return S_OK;
    }

    ComPtr<IRaster> raster = DefaultRaster(rasterDataset.Get());
    VARIANT_BOOL fileBased = VARIANT_FALSE;
    rasterDataset->get_IsFileBased(&fileBased);
    std::u16string name(reportedName.View());
    if (fileBased != VARIANT_FALSE) name = StripFileExtension(name);

    std::u16string description;
    if (!ReadAbstract(dataset, description)) return E_FAIL;
    if (description.empty()) description = reportedName.View();
    AddCoverage(name, description, raster.Get());
    return S_OK;
}
