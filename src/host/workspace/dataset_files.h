#pragma once
// Which files of a folder are datasets, and of which type.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/com/types.h"

// The dataset type of a file by its name (DT_RasterFile or DT_MosaicDefinition), or 0 for side
// files (overviews, .aux.xml, masks, world files, .xml sidecars) and hidden files.
LONG DatasetTypeOfFile(const std::filesystem::path& file);

// True when a raster driver recognises the file; read-me texts and the like are not datasets.
bool IsRasterDriverFile(const std::filesystem::path& file);

// The regular files of folder with that dataset type, in name order (not recursive).
std::vector<std::filesystem::path> DatasetFiles(const std::filesystem::path& folder, LONG type);

// The same list, shared: the catalogs of every instance list a folder at the same time, so one
// listing serves them all while the folder is unchanged (looked at again after a few seconds).
std::shared_ptr<const std::vector<std::filesystem::path>> SharedDatasetFiles(
    const std::filesystem::path& folder, LONG type);
