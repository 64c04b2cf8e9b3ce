#pragma once
// Reads a wcsd configuration file (JSON). Paths in it are relative to the file's folder.
// Throws ConfigError naming the file, the JSON path and what was expected. Warnings (unknown
// configuration properties) go to the host log.

#include <filesystem>

#include "wcsd/server_config.h"

ServerConfig LoadConfigFile(const std::filesystem::path& file);
