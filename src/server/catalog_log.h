#pragma once
// The catalog's log records: level, source and code offset of each message it writes.

#include <string_view>

class WCSBaseServer;

enum class CatalogMessage {
    WrongCrs,             // 12004, offset 40, level 3 (AddCoverage) or 5 (CreateSpatialReference)
    DatasetWithoutCrs,    // 12006, offset 41
    LayerWithoutCrs,      // 12005, offset 42
    OnGeoDataServer,      // 12016, offset 4
    OnMapServer,          // 12017, offset 4
    OnOxlService,         // 12012, offset 43
    OnImageDatasetService,  // 12013, offset 44
    WrongElevationPixelType,  // 12015, offset 45
};

// Writes the message with source "WCSServer.Construct"; argument fills the "%s" of the texts
// that name a layer or dataset.
void LogCatalogMessage(const WCSBaseServer& server, CatalogMessage message, int level,
                       std::u16string_view argument = {});
