#pragma once
// Configurations made without a file.

#include <filesystem>

#include "wcsd/server_config.h"

// One geodata service over the raster files of folder, named after the folder. Throws
// ConfigError when the folder does not exist.
ServerConfig ConfigForDataFolder(const std::filesystem::path& folder);

// The sample configuration of the source tree (samples/wcsd.json). Throws ConfigError when the
// sample data has not been prepared.
ServerConfig SampleConfig();
