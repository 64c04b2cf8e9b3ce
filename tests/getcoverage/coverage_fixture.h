#pragma once
// A WCSServer whose catalog holds small GDAL rasters made by the test, and helpers to answer a
// GetCoverage and read the answer back with GDAL.

#include <filesystem>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "host/com/com.h"
#include "server/response_writer.h"
#include "sources/wcs_server.h"

namespace gctest {

struct RasterSpec {
    std::string name;
    int epsg = 4326;
    int width = 40, height = 20, bands = 1;
    GDALDataType type = GDT_Byte;
    double originX = 10, originY = 50, cellX = 0.1, cellY = 0.1;
    // The reference system as WKT in place of the EPSG code, when not empty.
    std::string wkt = {};
    // The rotation terms of the geotransform (GDAL's row and column rotation).
    double rotationX = 0, rotationY = 0;
};

// The rasters most GetCoverage tests serve, as coverages 1, 2 and 3: geographic 40 x 20 cells
// of 0.1 degrees over (10, 48)-(14, 50), Byte; UTM 31N 30 x 30 cells of 10 m over
// (500000, 4000000)-(500300, 4000300), UInt16; geographic 20 x 20 cells of 0.5 over
// (0, 0)-(10, 10), three Byte bands.
inline const RasterSpec kGeoRaster{"geo", 4326, 40, 20, 1, GDT_Byte, 10, 50, 0.1, 0.1};
inline const RasterSpec kUtmRaster{"utm", 32631, 30, 30, 1, GDT_UInt16, 500000, 4000300, 10, 10};
inline const RasterSpec kRgbRaster{"rgb", 4326, 20, 20, 3, GDT_Byte, 0, 10, 0.5, 0.5};
inline const std::vector<RasterSpec> kCommonRasters = {kGeoRaster, kUtmRaster, kRgbRaster};

// Writes the raster as a GeoTIFF whose pixels hold PatternValue.
std::filesystem::path MakeRaster(const std::filesystem::path& folder, const RasterSpec& spec);

// The value MakeRaster writes at (band, row, column): (band * 50 + row * 7 + col * 3) % 251.
double PatternValue(int band, int row, int col);

// An answer: its result, content type and bytes.
struct Answer {
    HRESULT hr = E_FAIL;
    std::string contentType;
    std::string bytes;
};

class CoverageService {
public:
    // The rasters become coverages 1, 2, ... in numeric mode; exports go to a private folder.
    // server: the service object to fill (a WCSServer when null); the fixture owns it.
    explicit CoverageService(const std::vector<RasterSpec>& rasters, WCSServer* server = nullptr);
    ~CoverageService();
    CoverageService(const CoverageService&) = delete;
    CoverageService& operator=(const CoverageService&) = delete;

    WCSServer& Server() { return *m_server; }
    const std::filesystem::path& OutputDir() const { return m_outputDir; }
    const std::filesystem::path& RasterPath(std::size_t i) const { return m_rasterPaths.at(i); }

    Answer Kvp10(const std::u16string& query);
    Answer Xml10(const std::string& document);
    // Files left in the output directory.
    std::vector<std::filesystem::path> OutputFiles() const;

private:
    WCSServer* m_server = nullptr;
    ComPtr<IUnknown> m_owner;
    std::filesystem::path m_outputDir;
    std::vector<std::filesystem::path> m_rasterPaths;
};

// Opens bytes with GDAL and keeps them alive with the dataset: through /vsimem/, or a file for
// the drivers that read files only (HDF4).
class OpenedImage {
public:
    OpenedImage(const std::string& bytes, const std::string& extension);
    ~OpenedImage();
    OpenedImage(const OpenedImage&) = delete;
    OpenedImage& operator=(const OpenedImage&) = delete;
    GDALDataset* operator->() const { return m_dataset.get(); }
    GDALDataset* Get() const { return m_dataset.get(); }

private:
    std::string m_bytes;
    std::string m_path;
    GDALDatasetUniquePtr m_dataset;
};

// All bands of a dataset as doubles, band-sequential.
std::vector<double> ReadAll(GDALDataset* dataset);

// The same cut through GDAL's own library calls (gdal_translate / gdalwarp options as text).
GDALDatasetUniquePtr Translate(const std::filesystem::path& source, const std::vector<std::string>& options);
GDALDatasetUniquePtr Warp(const std::filesystem::path& source, const std::vector<std::string>& options);

// Largest absolute difference of two equally long value lists (infinity when the sizes differ).
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b);
double MeanDifference(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace gctest
