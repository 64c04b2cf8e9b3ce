#pragma once
// The position texts of the documents: two coordinates in "%.18g", separated by a blank.

#include <string>

#include "util/xml_numbers.h"

inline std::string CoordinatePair(double first, double second) {
    return FormatG18(first) + " " + FormatG18(second);
}
