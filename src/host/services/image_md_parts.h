#pragma once
// The multidimensional parts of an image service: its cube and its item catalog, opened once at
// start, and the raster of the item a request selects.

#include <gdal_priv.h>

#include <memory>
#include <string>

#include "host/com/com.h"
#include "host/services/image_interfaces.h"
#include "host/services/image_md_cube.h"
#include "host/services/item_catalog.h"
#include "host/services/service_definitions.h"

struct ImageMdParts {
    std::shared_ptr<const MdCube> cube;           // null: no multidimensional information
    std::shared_ptr<const ItemCatalog> catalog;   // null: no item catalog
    // The cube's slices, kept for rendering a selection when the service has no catalog of its
    // own (it is not handed out as the service's table).
    std::shared_ptr<const ItemCatalog> slices;

    // The service's multidimensional information and item table; S_OK with null without them.
    HRESULT Info(IMultidimensionalInfo** info) const;
    HRESULT Table(IUnknown** table) const;
};

// Reads the cube and builds the catalog the definition names. A cube without path or mosaic
// makes the service's source its first variable.
HRESULT OpenImageMdParts(ImageServiceDefinition& definition, ImageMdParts& parts, std::string& problem);

// The first item the rule's where clause and images select (in the catalog, or in the cube's
// slices without one), opened with the service's
// reference system when it has none of its own. S_FALSE with nothing when the rule names no
// selection (or there is neither); E_INVALIDARG for a selection the catalog refuses or that
// selects no item.
struct SelectedItem {
    GDALDatasetUniquePtr source;
    GDALDatasetUniquePtr assigned;  // a virtual copy of source with the service's reference system
    int band = 0;                   // 1-based; 0: every band

    GDALDataset& Raster() const { return assigned ? *assigned : *source; }
};
HRESULT OpenSelectedItem(const ImageMdParts& parts, IMosaicRule* rule, const std::string& serviceWkt,
                         SelectedItem& selected);
