#pragma once
// The identifiers of the 2.0.1 documents: a coverage's CoverageId and the identifier of the
// dataset series every coverage forms on its own.

#include <string>

#include "host/com/com.h"

class WCSBaseServer;

// "Coverage" and the number in numeric mode, the coverage's name otherwise.
std::u16string CoverageIdentifier201(const WCSBaseServer& server, LONG coverage);

// "ds_" and the number in numeric mode, "ds_" and the coverage's name otherwise.
std::u16string DatasetSeriesIdentifier(const WCSBaseServer& server, LONG coverage);
