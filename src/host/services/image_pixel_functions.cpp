/*
 * Computes a value per pixel from two raster bands and offers the formulas to GDAL's virtual
 * raster driver. EnsureImagePixelFunctions registers the entries of kFunctions once; GDAL then
 * calls the matching TwoBandFunction for a block of pixels, which handles missing source values
 * and leaves the others to the formula. The same table turns a configured name into the registered
 * one, and through it into a source count. Registration must come before GDAL reads a derived band
 * that uses one of these names.
 */
#include "host/services/image_pixel_functions.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "host/raster/gdal_support.h"

namespace {

// Arguments every function receives: the no-data value of its own band ("NoData", given by the
// virtual raster driver) and, when the source bands have one, theirs ("source_nodata").
constexpr const char* kArgumentList =
    "<PixelFunctionArgumentsList>"
    "<Argument name='NoData' type='builtin' value='NoData' />"
    "</PixelFunctionArgumentsList>";

using Formula = double (*)(double a, double b, double noData);

// 0.5 and 0.3 give 0.2 / 0.8 = 0.25. A sum of zero has no quotient and becomes the no-data value.
double NormalizedDifference(double a, double b, double noData) {
    const double sum = a + b;
    return sum == 0 ? noData : (a - b) / sum;
}

double BandRatio(double a, double b, double noData) { return b == 0 ? noData : a / b; }

// EQUAL ignores case, so "nan" also gives the fallback. CPLAtof reads a decimal point whatever the
// locale.
double ArgumentValue(CSLConstList arguments, const char* name, double fallback) {
    const char* text = CSLFetchNameValue(arguments, name);
    if (text == nullptr || EQUAL(text, "") || EQUAL(text, "NaN")) return fallback;
    return CPLAtof(text);
}

// Both functions take two bands; the sources arrive as doubles (the bands' source transfer
// type) and the result is written in the band's buffer type.
template <Formula formula>
CPLErr TwoBandFunction(void** sources, int sourceCount, void* data, int width, int height,
                       GDALDataType sourceType, GDALDataType bufferType, int pixelSpace,
                       int lineSpace, CSLConstList arguments) {
    if (sourceCount != 2 || sourceType != GDT_Float64) return CE_Failure;
    const double noData = ArgumentValue(arguments, "NoData", std::nan(""));
    // Whether the argument is there is asked separately, because 0 is also a possible no-data
    // value and the fallback alone could not tell.
    const bool hasSourceNoData = CSLFetchNameValue(arguments, "source_nodata") != nullptr;
    const double sourceNoData = ArgumentValue(arguments, "source_nodata", 0);
    const auto* a = static_cast<const double*>(sources[0]);
    const auto* b = static_cast<const double*>(sources[1]);
    // One row of doubles is reused for all rows, so the extra memory grows with the width only.
    std::vector<double> line(static_cast<size_t>(width));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // The casts come before the product, so a large block does not overflow int.
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
            const bool missing = hasSourceNoData && (a[at] == sourceNoData || b[at] == sourceNoData);
            line[static_cast<size_t>(column)] = missing ? noData : formula(a[at], b[at], noData);
        }
        // pixelSpace and lineSpace are distances in bytes in the output, which may have gaps
        // between pixels or rows. GDALCopyWords converts from double to the buffer's type on the
        // way.
        GDALCopyWords(line.data(), GDT_Float64, sizeof(double),
                      static_cast<GByte*>(data) + static_cast<GPtrDiff_t>(lineSpace) * row, bufferType,
                      pixelSpace, width);
    }
    return CE_None;
}

// configured is the name a template uses, registered the one GDAL knows.
struct FunctionEntry {
    const char* configured;
    const char* registered;
    GDALDerivedPixelFuncWithArgs function;
};

constexpr FunctionEntry kFunctions[] = {
    {"normalized_difference", "wcshost_normalized_difference", TwoBandFunction<NormalizedDifference>},
    {"band_ratio", "wcshost_band_ratio", TwoBandFunction<BandRatio>},
};

}  // namespace

void EnsureImagePixelFunctions() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it is done, so every caller returns
    // with the functions in place.
    std::call_once(once, [] {
        EnsureGdalRegistered();
        CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
        for (const auto& entry : kFunctions)
            GDALAddDerivedBandPixelFuncWithArgs(entry.registered, entry.function, kArgumentList);
    });
}

std::string GdalPixelFunctionName(std::string_view function) {
    for (const auto& entry : kFunctions)
        if (function == entry.configured) return entry.registered;
    return {};
}

// Every known function takes two bands, as TwoBandFunction fails for any other number. A function
// with another count needs more than a new table entry.
int PixelFunctionSourceCount(std::string_view function) {
    return GdalPixelFunctionName(function).empty() ? 0 : 2;
}
