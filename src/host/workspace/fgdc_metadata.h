#pragma once
// FGDC metadata of a raster file, read from its sidecar document "<file>.xml".

#include <string>

#include "host/com/com.h"
#include "host/raster/interfaces.h"

// The metadata of the file at path: the sidecar's elements by path, or an empty set when there
// is no sidecar. A sidecar that is not well-formed XML (or too large) also gives an empty set,
// with a log entry.
ComPtr<IXmlPropertySet> LoadSidecarMetadata(const std::string& rasterPath);
