#pragma once
// The "multidimensional" and "catalog" members of an image service in a wcsd configuration file.

#include "wcsd/config_image.h"

// Reads both members when present. Throws ConfigError as ReadImageService does.
void ReadImageMultidimensional(const JsonNode& node, const PathResolver& resolve, ImageServiceDefinition& image);
