#pragma once
// The service the request targets ask, and the call that asks it as the host server would.

#include <filesystem>
#include <span>
#include <string_view>

#include "host/com/com.h"
#include "server/wcs_base_server.h"

namespace wcsfuzz {

// The method argument of HandleRequestEx.
constexpr ULONG kMethodBody = 0;   // POST: the text is the request body
constexpr ULONG kMethodQuery = 1;  // GET: the text is the KVP query string

// A WCSServer over two small rasters written at first use in a private temporary folder:
// `dem` (EPSG:4326, 16 x 8, one Byte band) and `utm` (EPSG:32611, 12 x 6, three Int16 bands with
// a no-data value), with small image limits and a private output folder.
WCSBaseServer& MapService();

// The private folder every fuzzed service stores its exports in.
const std::filesystem::path& OutputDir();

// A service class the targets can ask: its name and the function returning its constructed
// service.
struct ServiceClass {
    const char* name;
    WCSBaseServer& (*service)();
};

// WCSServer first (the seeds of byte 0 mean it), then the image services of image_fuzz_service.h:
// the scene, then the cube.
std::span<const ServiceClass> ServiceClasses();

// Sends the UTF-8 text (invalid sequences become U+FFFD, as the host does) to the request entry
// and frees the answer; stored exports are removed afterwards, so none pile up over a run. With
// WCS_FUZZ_PRINT set, each answer goes to stderr.
void Ask(WCSBaseServer& server, ULONG method, std::string_view text);

}  // namespace wcsfuzz
