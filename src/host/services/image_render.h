#pragma once
// Rendering of an image request with GDAL: the chosen bands of a raster warped to the request's
// extent, size, reference system and resampling, then encoded (TIFF, PNG, JPEG) or handed out
// as a raw block band-interleaved by pixel.

#include <gdal_priv.h>

#include <string>
#include <vector>

#include "host/com/com.h"

enum class RenderOutput { Raw, Tiff, Png, Jpeg };

// How the values of a raster are delivered.
enum class RenderValues {
    AsStored,
    // Raw blocks as 32-bit integers in fixed point with 14 fractional bits, encoded images as
    // 32-bit floats (an elevation service).
    FixedPointElevation,
};

struct RenderRequest {
    std::vector<int> bands;  // 1-based bands of the raster, in output order
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::string targetWkt;  // the reference system of the extent and of the result
    int width = 0;
    int height = 0;
    int resampling = 0;  // 0 nearest, 1 bilinear, 2 cubic
    // The sample type the result is described with; every band is delivered in it.
    GDALDataType type = GDT_Byte;
    RenderOutput output = RenderOutput::Raw;
    RenderValues values = RenderValues::AsStored;
};

// Renders the request over raster into a new VT_UI1 array. E_INVALIDARG for a request whose
// result would exceed the host's export size limit; E_FAIL (logged) when GDAL fails.
HRESULT RenderImage(GDALDataset& raster, const RenderRequest& request, SAFEARRAY** bytes);
