/*
 * Turns a RasterSpec into a GeoTIFF through GDAL. The dataset is created first, then placed by its
 * geotransform and reference system, then filled one row at a time from the spec's pixel function,
 * each band getting its optional extras after its pixels. An empty path reports a file that could
 * not be created or a row that could not be written.
 */
#include "support/raster_files.h"

#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace wcstest {
namespace {

// Entry i is opaque with red i, green 255 - i and no blue, so index 10 gives (10, 245, 0).
void SetColourTable(GDALRasterBand* band) {
    GDALColorTable table;
    for (int i = 0; i < 256; ++i) {
        GDALColorEntry entry{static_cast<short>(i), static_cast<short>(255 - i), 0, 255};
        table.SetColorEntry(i, &entry);
    }
    band->SetColorTable(&table);
}

}  // namespace

double DescriptionPixel(int band, int row, int col) {
    return (band * 11 + row * 7 + col * 3) % 200;
}

std::filesystem::path WriteRaster(const std::filesystem::path& folder, const RasterSpec& spec) {
    GDALAllRegister();
    const std::filesystem::path path = folder / (spec.name + ".tif");
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr dataset(
        driver->Create(path.c_str(), spec.width, spec.height, spec.bands, spec.type, nullptr));
    if (!dataset) return {};
    // GDAL's order: x origin, cell width, row rotation, y origin, column rotation, cell height.
    // The height is negated because rows run south: with the defaults, row 1 starts at 49.75.
    double transform[6] = {spec.originX, spec.cellX, spec.rotationX,
                           spec.originY, spec.rotationY, -spec.cellY};
    dataset->SetGeoTransform(transform);
    OGRSpatialReference reference;
    if (spec.wkt.empty())
        reference.importFromEPSG(spec.epsg);
    else
        reference.importFromWkt(spec.wkt.c_str());
    dataset->SetSpatialRef(&reference);
    std::vector<double> row(static_cast<std::size_t>(spec.width));
    // GDAL counts bands from 1 but rows and columns from 0.
    for (int b = 1; b <= spec.bands; ++b) {
        GDALRasterBand* band = dataset->GetRasterBand(b);
        for (int r = 0; r < spec.height; ++r) {
            for (int c = 0; c < spec.width; ++c)
                row[static_cast<std::size_t>(c)] = spec.pixel(b, r, c);
            // The row buffer is always double; GDAL converts it to the band's type.
            if (band->RasterIO(GF_Write, 0, r, spec.width, 1, row.data(), spec.width, 1,
                               GDT_Float64, 0, 0, nullptr) != CE_None)
                return {};
        }
        if (spec.hasNoData) band->SetNoDataValue(spec.noData);
        if (spec.hasStatistics) band->SetStatistics(spec.minimum, spec.maximum, 100, 10);
        if (spec.palette) SetColourTable(band);
    }
    // The dataset closes as it goes out of scope here, which flushes the file before the caller
    // opens it.
    return path;
}

}  // namespace wcstest
