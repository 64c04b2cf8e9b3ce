#pragma once
// The 2.0.1 BIP tuple list: every pixel's band values, bands joined by ",", one blank after
// each pixel, rows top to bottom.

#include <cstdint>
#include <string>
#include <vector>

#include "util/byte_sink.h"

// values: band-sequential (band, row, column), cols x rows per band. Integer pixel types
// (codes 0 to 8) are written as integers, floating ones as the shortest text that reads back as
// the same 32-bit (code 9) or 64-bit value.
std::string FormatBipTuples(const std::vector<double>& values, std::int32_t bands,
                            std::int64_t cols, std::int64_t rows, std::int32_t pixelType);
// The same text appended to out one row at a time, so that a large tuple list is not held twice.
void AppendBipTuples(const std::vector<double>& values, std::int32_t bands, std::int64_t cols,
                     std::int64_t rows, std::int32_t pixelType, ByteSink& out);
