#pragma once
// One wcs:CoverageDescription of a 2.0.1 DescribeCoverage answer, from what the coverage
// source read off its raster. The image service fills the same values from its own sources.

#include <string>

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;
struct IEnvelope;

struct CoverageDescription201 {
    LONG coverage = 0;
    // The extent in the raster's own reference system.
    IEnvelope* extent = nullptr;
    LONG columns = 0;
    LONG rows = 0;
    LONG bandCount = 0;
    std::u16string name;
    std::u16string description;
    // A number for every band or an array with one number per band; VT_EMPTY for none.
    const VARIANT* noData = nullptr;
    LONG pixelType = -1;
    // Finished swe:DataRecord markup written in place of the generated one when not empty.
    std::string rangeType;
    // "minimum maximum;" per band; empty when the ranges could not be built.
    std::u16string bandValueRanges;
};

HRESULT WriteCoverageDescription201(WCSBaseServer& server,
                                    const CoverageDescription201& description, ResponseWriter& out);
