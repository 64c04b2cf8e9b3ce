/*
 * Turns a request for part of a raster into a byte array by running GDAL's translate and warp
 * steps in sequence. RenderImage first checks the request and its uncompressed size, then narrows
 * the raster to the requested bands as a virtual dataset, warps that into memory, and either reads
 * the pixels straight out or encodes them through an in-memory file. The virtual dataset reads
 * through to the caller's raster, so the raster must stay open until the call returns. The one
 * piece of state shared between calls is the counter that keeps temporary file names apart.
 */
#include "host/services/image_render.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_utils.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/com/safearray.h"
#include "host/core/host_settings.h"
#include "host/raster/gdal_support.h"

namespace {

// Atomic because GDAL's in-memory file system is shared by the whole process: two renders running
// at once must not get the same file name.
std::atomic<unsigned> g_renderCounter{0};

// Seventeen significant digits carry a double through text unchanged: 0.1 is written as
// 0.10000000000000001 and reads back as the same value. The longest result has 24 characters, so
// the buffer is large enough.
std::string Number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Owner of a GDAL utility option list.
class Arguments {
  public:
    void Add(const std::string& value) { m_list.AddString(value.c_str()); }
    char** List() { return m_list.List(); }

  private:
    // Owns copies of the strings, so a temporary may be passed to Add. The array from List must
    // not be used after this object is gone.
    CPLStringList m_list;
};

// The bands of raster as a virtual dataset (GDAL has no band choice in its warper here).
GDALDatasetUniquePtr SelectBands(GDALDataset& raster, const std::vector<int>& bands) {
    Arguments arguments;
    arguments.Add("-of");
    arguments.Add("VRT");
    // The order of the -b options is the order of the output bands: {3, 1} gives a dataset whose
    // band 1 reads the raster's band 3.
    for (int band : bands) {
        arguments.Add("-b");
        arguments.Add(std::to_string(band));
    }
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
    if (options == nullptr) return nullptr;
    int usageError = 0;
    // The format is VRT and the name empty, so no pixels are copied and no file is written. A
    // failed translation gives null, which the caller tests.
    GDALDatasetH selected = GDALTranslate("", GDALDataset::ToHandle(&raster), options, &usageError);
    GDALTranslateOptionsFree(options);
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(selected));
}

// Any value other than 1 or 2 means nearest neighbour, so a caller that wants unknown values
// refused has to check beforehand.
const char* ResamplingName(int resampling) {
    switch (resampling) {
        case 1: return "bilinear";
        case 2: return "cubic";
        default: return "near";
    }
}

// The request warped into a dataset in memory, as gdalwarp makes it with the same settings.
GDALDatasetUniquePtr Warp(GDALDataset& selected, const RenderRequest& request) {
    Arguments arguments;
    // An alpha band is warped as the band it is: a band's values never depend on which other
    // bands a request names.
    for (const char* item : {"-of", "MEM", "-nosrcalpha", "-r", ResamplingName(request.resampling)})
        arguments.Add(item);
    // Without -t_srs the warper stays in the source's reference system, and the extent below is
    // then read in that system.
    if (!request.targetWkt.empty()) {
        arguments.Add("-t_srs");
        arguments.Add(request.targetWkt);
    }
    arguments.Add("-te");
    for (double value : {request.xmin, request.ymin, request.xmax, request.ymax}) arguments.Add(Number(value));
    // Together with -te this fixes the cell size: an extent 1000 units wide at width 500 gives
    // cells 2 units wide. The height is scaled on its own, so cells need not be square.
    arguments.Add("-ts");
    arguments.Add(std::to_string(request.width));
    arguments.Add(std::to_string(request.height));
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(arguments.List(), nullptr);
    if (options == nullptr) return nullptr;
    GDALDatasetH source = GDALDataset::ToHandle(&selected);
    int usageError = 0;
    GDALDatasetH warped = GDALWarp("", nullptr, 1, &source, options, &usageError);
    GDALWarpAppOptionsFree(options);
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(warped));
}

SAFEARRAY* NewByteArray(std::uint64_t size) {
    // The element count of a safe array is a 32-bit ULONG. A larger size is refused here, because
    // the cast would silently cut it to a smaller array.
    if (size > std::numeric_limits<ULONG>::max()) return nullptr;
    return SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
}

// 32-bit integers with 14 fractional bits; no-data stays the same value in that form.
std::int32_t FixedPoint(double value) {
    // The factor 16384 is 2 to the power 14, so 1.5 becomes 24576.
    const double scaled = std::nearbyint(value * 16384.0);
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // at the minimum. Without the two clamps the cast would be undefined for values outside the
    // range; 131072 is the first whole number that is clamped at the top.
    if (!(scaled >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (scaled > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(scaled);
}

HRESULT ReadRaw(GDALDataset& warped, const RenderRequest& request, SAFEARRAY** bytes) {
    const int bandCount = warped.GetRasterCount();
    const bool fixedPoint = request.values == RenderValues::FixedPointElevation;
    // Elevation is read as doubles into a buffer of its own and converted afterwards, because
    // RasterIO cannot apply the fixed-point scale itself.
    const GDALDataType type = fixedPoint ? GDT_Float64 : request.type;
    const int sampleBytes = GDALGetDataTypeSizeBytes(type);
    const std::uint64_t pixels = static_cast<std::uint64_t>(request.width) * static_cast<std::uint64_t>(request.height);
    const std::uint64_t size = pixels * static_cast<std::uint64_t>(bandCount) * static_cast<std::uint64_t>(sampleBytes);
    std::vector<double> values;
    SAFEARRAY* array = nullptr;
    void* target = nullptr;
    if (fixedPoint) {
        values.resize(pixels * static_cast<std::uint64_t>(bandCount));
        target = values.data();
    } else {
        array = NewByteArray(size);
        if (array == nullptr) return E_OUTOFMEMORY;
        target = array->pvData;
    }
    // Samples of one pixel lie side by side. Three one-byte bands at width 256 give a pixel step
    // of 3, a line step of 768 and a band step of 1.
    const GSpacing pixelSpace = static_cast<GSpacing>(sampleBytes) * bandCount;
    const CPLErr read = warped.RasterIO(GF_Read, 0, 0, request.width, request.height, target, request.width,
                                        request.height, type, bandCount, nullptr, pixelSpace,
                                        pixelSpace * request.width, sampleBytes, nullptr);
    if (read != CE_None) {
        // The array still belongs to this function until it is stored in bytes, so a failed read
        // has to free it. In the fixed-point case it does not exist yet.
        if (array) SafeArrayDestroy(array);
        return E_FAIL;
    }
    if (fixedPoint) {
        array = NewByteArray(values.size() * sizeof(std::int32_t));
        if (array == nullptr) return E_OUTOFMEMORY;
        auto* out = static_cast<std::int32_t*>(array->pvData);
        for (size_t i = 0; i < values.size(); ++i) out[i] = FixedPoint(values[i]);
    }
    *bytes = array;
    return S_OK;
}

HRESULT Encode(GDALDataset& warped, const RenderRequest& request, SAFEARRAY** bytes) {
    const char* driver = request.output == RenderOutput::Tiff  ? "GTiff"
                         : request.output == RenderOutput::Png ? "PNG"
                                                               : "JPEG";
    const std::string name = "/vsimem/wcshost-render-" + std::to_string(g_renderCounter++) + "." +
                             (request.output == RenderOutput::Tiff  ? "tif"
                              : request.output == RenderOutput::Png ? "png"
                                                                    : "jpg");
    Arguments arguments;
    arguments.Add("-of");
    arguments.Add(driver);
    arguments.Add("-ot");
    // Encoded elevation carries the heights unscaled; the factor 16384 is applied in ReadRaw
    // alone.
    arguments.Add(request.values == RenderValues::FixedPointElevation ? "Float32" : GDALGetDataTypeName(request.type));
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
    if (options == nullptr) return E_FAIL;
    int usageError = 0;
    GDALDatasetH encoded = GDALTranslate(name.c_str(), GDALDataset::ToHandle(&warped), options, &usageError);
    GDALTranslateOptionsFree(options);
    HRESULT hr = E_FAIL;
    bool written = false;
    if (encoded != nullptr) {
        // Closing writes the file; an error raised meanwhile leaves it incomplete.
        CPLErrorReset();
        GDALClose(encoded);
        written = CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
    }
    if (written) {
        vsi_l_offset length = 0;
        // FALSE leaves the buffer owned by the in-memory file, so it has to be copied before the
        // unlink below frees it.
        GByte* data = VSIGetMemFileBuffer(name.c_str(), &length, FALSE);
        SAFEARRAY* array = data ? NewByteArray(length) : nullptr;
        if (array != nullptr) {
            std::memcpy(array->pvData, data, static_cast<size_t>(length));
            *bytes = array;
            hr = S_OK;
        } else {
            hr = data ? E_OUTOFMEMORY : E_FAIL;
        }
    }
    // Runs after failures too, since a broken translation can leave a partial file that would hold
    // memory for the life of the process.
    VSIUnlink(name.c_str());
    // GDAL may put metadata the format cannot hold into this side file. Unlinking a name that does
    // not exist merely returns an error, which is ignored.
    VSIUnlink((name + ".aux.xml").c_str());
    return hr;
}

}  // namespace

HRESULT RenderImage(GDALDataset& raster, const RenderRequest& request, SAFEARRAY** bytes) {
    if (bytes == nullptr) return E_POINTER;
    *bytes = nullptr;
    if (request.width < 1 || request.height < 1 || request.bands.empty()) return E_INVALIDARG;
    // Elevation counts 8 bytes a sample because ReadRaw holds it as doubles, twice the size of the
    // 32-bit result.
    const std::uint64_t sampleBytes = static_cast<std::uint64_t>(
        request.values == RenderValues::FixedPointElevation ? 8 : GDALGetDataTypeSizeBytes(request.type));
    if (sampleBytes == 0) return E_INVALIDARG;
    const std::uint64_t size = static_cast<std::uint64_t>(request.width) * static_cast<std::uint64_t>(request.height) *
                               request.bands.size() * sampleBytes;
    // Dividing back detects a 64-bit overflow: 4000 by 3000 pixels in 3 one-byte bands make
    // 36000000, which divides back to 3000, while a wrapped product gives less than the height.
    // The checks above keep all divisors from being zero.
    if (size / request.bands.size() / sampleBytes / static_cast<std::uint64_t>(request.width) !=
            static_cast<std::uint64_t>(request.height) ||
        size > GetExportSizeLimit())
        return LogHostFailure("image rendering", "the image would exceed the export size limit", E_INVALIDARG);

    GdalErrorCapture errors;
    GDALDatasetUniquePtr selected = SelectBands(raster, request.bands);
    GDALDatasetUniquePtr warped = selected ? Warp(*selected, request) : nullptr;
    if (!warped) return LogHostFailure("image rendering", errors.LastError());
    const HRESULT hr = request.output == RenderOutput::Raw ? ReadRaw(*warped, request, bytes)
                                                           : Encode(*warped, request, bytes);
    // Running out of memory is passed on without a log entry, as it does not come with a GDAL
    // message.
    if (FAILED(hr) && hr != E_OUTOFMEMORY) return LogHostFailure("image encoding", errors.LastError(), hr);
    return hr;
}
