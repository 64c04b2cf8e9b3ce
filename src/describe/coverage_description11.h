#pragma once
// The CoverageDescription element of a WCS 1.1.x description, from the values of one coverage
// (the image service passes its own values and, for its multidimensional coverages, a range
// text of its own).

#include <optional>
#include <string>
#include <string_view>

#include "host/com/com.h"

class ResponseWriter;
class WCSBaseServer;
struct IEnvelope;

struct CoverageDescription11 {
    LONG coverage = 0;
    IEnvelope* extent = nullptr;
    LONG columns = 0;
    LONG rows = 0;
    LONG bands = 0;
    std::u16string_view name;
    std::u16string_view description;
    const VARIANT* noData = nullptr;
    LONG pixelType = -1;
    // Finished markup written in place of the generated field when not empty.
    std::string_view prebuiltRange;
    // "minimums;maximums" (each list blank-separated); nothing when unknown.
    std::optional<std::u16string> bandValueRanges;
};

HRESULT WriteCoverageDescription11(WCSBaseServer& server, const CoverageDescription11& values,
                                   ResponseWriter& out);
