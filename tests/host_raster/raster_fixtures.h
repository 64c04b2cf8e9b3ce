#pragma once
// Small rasters made by the tests, and short ways to reach the host objects under test.

#include <gdal_priv.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/export/interfaces.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"

namespace rastertest {

struct RasterSpec {
    int width = 20;
    int height = 10;
    int bands = 1;
    GDALDataType type = GDT_Byte;
    int epsg = 32611;  // 0: no reference system
    double originX = 500000, originY = 4100000, cellX = 30, cellY = 30;
    std::optional<double> noData;
    bool colormap = false;
    std::vector<std::string> descriptions;  // per band
    std::vector<std::string> creationOptions;
    std::optional<std::pair<double, double>> statistics;  // min, max stored with band 1
};

// Value of band b (0-based) at (x, y): a pattern that differs per band and cell.
double PatternValue(int band, int x, int y);

// Writes a GeoTIFF at path following spec (values from PatternValue).
void WriteGeoTiff(const std::filesystem::path& path, const RasterSpec& spec);

// The host raster dataset over path (fails the test when it does not open).
ComPtr<IRasterDataset2> OpenDataset(const std::filesystem::path& path);
ComPtr<IRaster> FullRaster(const std::filesystem::path& path);

ComPtr<ISpatialReference> Reference(LONG code);
ComPtr<IEnvelope> Envelope(double xmin, double ymin, double xmax, double ymax,
                           ISpatialReference* reference);

template <class I, class From>
ComPtr<I> Query(const ComPtr<From>& from) {
    ComPtr<I> result;
    if (from) from->QueryInterface(IidOf<I>(), result.OutVoid());
    return result;
}

BSTR Text(const char* text);  // a new BSTR (the caller frees it)

// In-memory export of raster in format; empty on failure.
std::vector<unsigned char> ExportToMemory(IRaster* raster, const char* format,
                                          HRESULT* result = nullptr);
// GDAL dataset over encoded bytes (kept in /vsimem/ while the returned dataset lives).
struct MemoryFileDataset {
    std::vector<unsigned char> bytes;
    std::string name;
    GDALDatasetUniquePtr dataset;
    ~MemoryFileDataset();
};
std::unique_ptr<MemoryFileDataset> OpenBytes(const std::vector<unsigned char>& bytes,
                                             const char* extension);

// All samples of a dataset as doubles, band after band.
std::vector<double> ReadAll(GDALDataset& dataset);

// Names in /vsimem/ (recursively) at this moment.
std::vector<std::string> MemoryFiles();

}  // namespace rastertest
