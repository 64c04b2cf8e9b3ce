#pragma once
// The module's message texts with identifiers. The compiled-in (English) texts are used unless
// a localized message table was found when the module was loaded.

#include <cstdint>
#include <filesystem>

enum MessageId : std::uint32_t {
    kMsgWrongCrs = 12004,
    kMsgLayerWithoutCrs = 12005,
    kMsgDatasetWithoutCrs = 12006,
    kMsgDimensionLimit = 12007,
    kMsgReady = 12008,
    kMsgOnOxlService = 12012,
    kMsgOnImageDatasetService = 12013,
    kMsgWrongElevationPixelType = 12015,
    kMsgOnGeoDataServer = 12016,
    kMsgOnMapServer = 12017,
    kMsgParsedKvp10GetCoverage = 12018,
    kMsgParsedXml10GetCoverage = 12019,
    kMsgParsedKvp11GetCoverage = 12020,
    kMsgParsedXml11GetCoverage = 12021,
    kMsgWrittenResponse = 12022,
};

// The text of a message; empty for an identifier the module does not have. Texts with "%s"
// take one argument.
const char16_t* MessageText(std::uint32_t id);

// Loads the localized table installed for the module file, if any (module load).
void LoadLocalizedMessages(const std::filesystem::path& moduleFile);
// Drops the localized table (module unload).
void UnloadLocalizedMessages();
