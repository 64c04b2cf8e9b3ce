#pragma once
// The EO metadata block of a coverage, written after the rangeType of a 2.0.1 GetCoverage answer
// when the EO profile is on. The block itself is the EO metadata writer's (src/eo).

#include "host/com/types.h"

class ResponseWriter;
class WCSBaseServer;

void WriteCoverageEoMetadata(WCSBaseServer& server, LONG coverageIndex, ResponseWriter& output);
