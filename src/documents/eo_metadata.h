#pragma once
// The Earth-observation metadata block (gmlcov:metadata with wcseo:EOMetadata) of the 2.0.1
// coverage descriptions and GetCoverage answers: phenomenon and result time, the footprint in
// WGS 84, the identifier, and for GetCoverage a lineage recording the request.

#include <string_view>

#include "host/com/com.h"

class WCSBaseServer;
class ResponseWriter;

// coverage: 1 .. m_coverageCount. lineageFlag: empty for no lineage (descriptions), the
// request's format for GetCoverage answers.
void WriteEOMetadata(WCSBaseServer& server, LONG coverage, std::u16string_view lineageFlag,
                     ResponseWriter& out);

// The block of a 2.0.1 GetCoverage answer, written after its rangeType when the EO profile is on
// (the request's format is the lineage flag).
void WriteCoverageEoMetadata(WCSBaseServer& server, LONG coverageIndex, ResponseWriter& output);
