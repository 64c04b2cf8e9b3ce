#pragma once
// The identifiers of the 2.0.1 documents: a coverage's CoverageId and the identifier of the
// dataset series every coverage forms on its own, and the subtype both documents name.

#include <string>
#include <string_view>

#include "host/com/com.h"

class WCSBaseServer;

// "Coverage" and the number in numeric mode, the coverage's name otherwise.
std::u16string CoverageIdentifier201(const WCSBaseServer& server, LONG coverage);

// "ds_" and the number in numeric mode, "ds_" and the coverage's name otherwise.
std::u16string DatasetSeriesIdentifier(const WCSBaseServer& server, LONG coverage);

// The coverage subtype of the summaries and descriptions: "RectifiedDataset" with the
// Earth-observation profile, "RectifiedGridCoverage" otherwise.
std::string_view CoverageSubtype201(const WCSBaseServer& server);
