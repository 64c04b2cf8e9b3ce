#pragma once
// Construction of the host's service objects: the server object helper and the server objects
// of the map, geodata and image kinds. Each server object answers IServerObject, IServiceOutputConfig
// (its output directories) and IServerEnvironment (the environment of the request being
// answered, "RequestContextURL" among its properties), plus the interfaces of its kind.
// One server object belongs to one extension instance; its datasets are its own.

#include <string_view>

#include "host/com/com.h"
#include "host/services/interfaces.h"
#include "host/services/service_definitions.h"

inline constexpr std::u16string_view kRequestContextUrlProperty = u"RequestContextURL";

// A map service over the map's layers. Rasters that cannot be opened are logged with their
// path and left out; the service is built with the rest.
HRESULT CreateMapServerObject(std::u16string_view configurationName, const MapDefinition& map,
                              const OutputDirectories& output, IServerObject** serverObject);

// A geodata service over a folder workspace. E_INVALIDARG when the folder cannot be opened.
HRESULT CreateGeoDataServerObject(std::u16string_view configurationName,
                                  const GeoDataDefinition& geodata,
                                  const OutputDirectories& output, IServerObject** serverObject);

// An image service over its dataset or mosaic. E_INVALIDARG (with a log entry) when the source
// cannot be opened, or a processing template or view cannot be made of it.
HRESULT CreateImageServerObject(std::u16string_view configurationName,
                                const ImageServiceDefinition& image,
                                const OutputDirectories& output, IServerObject** serverObject);

HRESULT CreateServerObjectHelper(IServerObject* serverObject, IServerObjectHelper** helper);

// Sets "RequestContextURL" in the server object's environment (an empty text removes it).
HRESULT SetRequestContextUrl(IServerObject* serverObject, std::u16string_view url);
