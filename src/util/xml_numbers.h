#pragma once
// Number texts of the documents, one formatter per format, always with "." as decimal point
// whatever the process or thread locale says.

#include <cstdint>
#include <string>
#include <vector>

// "%.18g": coordinates, cell steps, no-data values.
std::string FormatG18(double value);
// "%.15g": EO footprints.
std::string FormatG15(double value);
// "%d": codes and counts.
std::string FormatInt(std::int64_t value);
// "%lf": band statistics (six decimals).
std::string FormatLf(double value);
// "%f": six decimals, for the places that name this format.
std::string FormatF(double value);

// The values in "%.18g", separated by single blanks (coordinate and vector lists).
std::string JoinG18(const std::vector<double>& values);
