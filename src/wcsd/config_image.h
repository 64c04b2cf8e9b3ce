#pragma once
// The "image" member of an image service in a wcsd configuration file.

#include <filesystem>
#include <functional>
#include <string>

#include "host/services/service_definitions.h"
#include "wcsd/json_node.h"

using PathResolver = std::function<std::filesystem::path(const std::string&)>;

// Throws ConfigError for a value out of its range or a key that does not belong.
ImageServiceDefinition ReadImageService(const JsonNode& node, const PathResolver& resolve);
