#pragma once
// The entries of the 2.0.1 Contents section: coverage summaries (WCSBaseServer's own
// WriteCoverageSummary201) and the dataset series summaries of the Earth-observation profile.

#include "host/com/com.h"

class WCSBaseServer;
class XmlWriter;

// The wcseo:DatasetSeriesSummary of coverage's series; nothing when the series has no time.
void WriteDatasetSeriesSummary(WCSBaseServer& server, LONG coverage, XmlWriter& xml);
