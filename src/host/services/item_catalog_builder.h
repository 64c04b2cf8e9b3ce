#pragma once
// Making an image service's item catalog at start from its configuration.

#include <filesystem>
#include <memory>
#include <string>

#include "host/com/types.h"
#include "host/services/image_md_cube.h"
#include "host/services/item_catalog.h"
#include "host/services/service_definitions.h"

// The catalog the definition names: the existing file opened read-only, or a new file in the
// temporary folder (removed with the catalog) holding the folder's files, the listed files and,
// with cubeSlices, one item per variable and slice of the cube (which may be null otherwise).
HRESULT BuildItemCatalog(const ItemCatalogDefinition& definition, const MdCube* cube,
                         std::unique_ptr<ItemCatalog>& catalog, std::string& problem);

// The GDAL dataset name of a cube variable in the classic raster model (one band per slice).
std::string CubeVariableDatasetName(const std::filesystem::path& cube, std::string_view variable);
