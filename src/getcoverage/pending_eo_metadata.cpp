// Placeholder until the EO metadata writer lands in src/eo; it replaces this file.
#include "getcoverage/response_eo.h"

void WriteCoverageEoMetadata(WCSBaseServer&, LONG, ResponseWriter&) {}
