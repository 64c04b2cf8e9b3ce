#pragma once
// The wcseo:EOCoverageSetDescription document of a selection: the descriptions of the
// selected coverages and one description per selected dataset series.

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;
struct EoSelection;

// Which sections the document carries.
struct EoSections {
    bool coverages = true;
    bool series = true;
};

void WriteEOCoverageSetDescription(WCSBaseServer& server, const EoSelection& selection,
                                   EoSections sections, ResponseWriter& out);
