#include "getcoverage/response_bip.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr std::int32_t kLastIntegerPixelType = 8;
constexpr std::int32_t kFloatPixelType = 9;

// Floating values in the shortest text that reads back as the same value of the pixel type:
// six digits would round elevations and reflectances.
void AppendValue(std::string& out, double value, std::int32_t pixelType) {
    char text[64];
    std::to_chars_result result{};
    if (pixelType >= 0 && pixelType <= kLastIntegerPixelType)
        result = std::to_chars(text, text + sizeof text, static_cast<long long>(value));
    else if (pixelType == kFloatPixelType)
        result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    else
        result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace

std::string FormatBipTuples(const std::vector<double>& values, std::int32_t bands,
                            std::int64_t cols, std::int64_t rows, std::int32_t pixelType) {
    std::string text;
    StringSink sink(text);
    AppendBipTuples(values, bands, cols, rows, pixelType, sink);
    return text;
}

void AppendBipTuples(const std::vector<double>& values, std::int32_t bands, std::int64_t cols,
                     std::int64_t rows, std::int32_t pixelType, ByteSink& sink) {
    const auto bandSize = static_cast<std::size_t>(cols * rows);
    if (bands < 1 || values.size() < bandSize * static_cast<std::size_t>(bands)) return;
    std::string out;
    for (std::int64_t row = 0; row < rows; ++row) {
        out.clear();
        for (std::int64_t col = 0; col < cols; ++col) {
            const auto pixel = static_cast<std::size_t>(row * cols + col);
            for (std::int32_t band = 0; band < bands; ++band) {
                if (band > 0) out += ',';
                AppendValue(out, values[static_cast<std::size_t>(band) * bandSize + pixel], pixelType);
            }
            out += ' ';
        }
        sink.Append(out);
    }
}
