/*
 * Looks up message texts by identifier in two tiers: the localized table first, then the
 * compiled-in array. Loading fills g_localized and unloading empties it, while lookups take no
 * lock, so neither may overlap a lookup.
 */
#include "util/message_texts.h"

#include <memory>

#include "host/core/zo_locale.h"

namespace {

struct CompiledMessage {
    std::uint32_t id;
    const char16_t* text;
};

// Searched from the top by identifier, so order doesn't matter, but an entry missing here has no
// fallback text.
constexpr CompiledMessage kCompiledMessages[] = {
    {kMsgWrongCrs, u"Specified CRS is wrong, coverage can't be projected."},
    {kMsgLayerWithoutCrs,
     u"Raster layer %s has no spatial reference, and can't be published as a WCS coverage."},
    {kMsgDatasetWithoutCrs,
     u"Raster dataset %s has no spatial reference, and can't be published as a WCS coverage."},
    {kMsgDimensionLimit, u"Request dimension exceeds allowed limit %s."},
    {kMsgReady, u"WCSServer is ready."},
    {kMsgOnOxlService, u"WCSServer is initialized on an OXL service."},
    {kMsgOnImageDatasetService, u"WCSServer is initialized on an ImageServer dataset service."},
    {kMsgWrongElevationPixelType, u"Wrong pixel type for Elevation service."},
    {kMsgOnGeoDataServer, u"WCSServer is initialized on a GeoData server."},
    {kMsgOnMapServer, u"WCSServer is initialized on a MapServer."},
    {kMsgParsedKvp10GetCoverage, u"Parsed KVP 1.0.x GetCoverage request."},
    {kMsgParsedXml10GetCoverage, u"Parsed XML 1.0.x GetCoverage request."},
    {kMsgParsedKvp11GetCoverage, u"Parsed KVP 1.1.x GetCoverage request."},
    {kMsgParsedXml11GetCoverage, u"Parsed XML 1.1.x GetCoverage request."},
    {kMsgWrittenResponse, u"Written response to output stream."},
};

// Set once at module load and dropped at unload; requests only read it.
std::unique_ptr<zo::MessageTable> g_localized;

}  // namespace

const char16_t* MessageText(std::uint32_t id) {
    if (g_localized) {
        // A localized table may be partial: if it lacks 12007, the search goes on to the compiled
        // text for that identifier.
        if (auto text = g_localized->Find(id)) return text->data();
    }
    for (const CompiledMessage& message : kCompiledMessages)
        if (message.id == id) return message.text;
    // Unknown identifiers such as 12009 give an empty string, never null, so callers can use the
    // result unchecked.
    return u"";
}

void LoadLocalizedMessages(const std::filesystem::path& moduleFile) {
    // Replaces and destroys any earlier table; a null result leaves the compiled texts in use.
    g_localized = zo::TOLVLocale::LoadLocalizedRes(moduleFile);
}

void UnloadLocalizedMessages() {
    g_localized.reset();
}
