#pragma once
// What the host knows of a raster file without holding it open: size, geotransform, reference
// system, bands (type, no-data value, stored statistics, colour table), overview count. Read once
// from an opened dataset; immutable afterwards and shared between threads.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/com/types.h"
#include "host/geometry/shared_reference.h"

// Which file a record was read from: a file replaced, rewritten or removed no longer matches.
struct FileIdentity {
    bool known = false;  // false for names that are not plain files (GDAL dataset names, URLs)
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeSeconds = 0, mtimeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of path now; known stays false when it is not a regular file.
FileIdentity IdentityOf(const std::string& path);

struct BandMetadata {
    std::string description;
    GDALDataType dataType = GDT_Unknown;
    LONG pixelType = -1;
    bool hasNoData = false;
    double noData = 0;
    bool hasStatistics = false;
    std::array<double, 4> statistics{};  // minimum, maximum, mean, standard deviation
    // Set only for a band of palette indexes with a table.
    std::shared_ptr<const GDALColorTable> colorTable;
    bool operator==(const BandMetadata& other) const;
};

struct RasterMetadata {
    std::string driver;
    int width = 0, height = 0;
    bool hasGeoTransform = false;
    std::array<double, 6> geoTransform{0, 1, 0, 0, 0, 1};
    std::shared_ptr<const SharedReference> reference;  // null when the dataset has none
    std::vector<BandMetadata> bands;
    int overviewCount = 0;
    int subdatasetCount = 0;
    FileIdentity identity;

    int BandCount() const { return static_cast<int>(bands.size()); }
    // 1-based; null outside 1..BandCount().
    const BandMetadata* Band(int number) const {
        return number >= 1 && number <= BandCount() ? &bands[number - 1] : nullptr;
    }
    // Whether other describes the same raster (the file it came from aside).
    bool SameRaster(const RasterMetadata& other) const;
};

// The record of an opened dataset; references go through interner when one is given.
std::shared_ptr<const RasterMetadata> ReadRasterMetadata(GDALDataset& dataset,
                                                         const FileIdentity& identity,
                                                         ReferenceInterner* interner = nullptr);
