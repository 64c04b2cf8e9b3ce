#pragma once
// The time an image service's items carry: the dates of its item catalog (listed files with
// their dates, or a dated cube's slices) as the service's time extent.

#include <optional>

#include "host/services/image_md_parts.h"
#include "host/services/service_definitions.h"

// From the smallest "StdTime" value to the largest range end (or value) of the service's items
// (its catalog, or the cube's slices without one), with the cube's interval when the catalog is
// made of nothing but the slices of a cube whose time is regular. Nothing when no item has a
// date.
std::optional<ImageTimeDefinition> ItemCatalogTime(const ItemCatalogDefinition& definition,
                                                   const ImageMdParts& parts);
