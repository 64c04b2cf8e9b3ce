#pragma once
// What the host knows of a raster file without holding it open: size, geotransform, reference
// system, bands (type, no-data value, stored statistics, colour table), overview count. Read once
// from an opened dataset; immutable afterwards and shared between threads.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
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

using BandList = std::vector<BandMetadata>;

struct RasterMetadata {
    // GDAL's name of the driver, kept for the process's life (DriverName).
    std::string_view driver;
    int width = 0, height = 0;
    bool hasGeoTransform = false;
    std::array<double, 6> geoTransform{0, 1, 0, 0, 0, 1};
    std::shared_ptr<const SharedReference> reference;  // null when the dataset has none
    // Shared between the records of rasters whose bands are described alike; null for none.
    std::shared_ptr<const BandList> bands;
    int overviewCount = 0;
    int subdatasetCount = 0;
    FileIdentity identity;

    const BandList& Bands() const;
    int BandCount() const { return bands ? static_cast<int>(bands->size()) : 0; }
    // 1-based; null outside 1..BandCount().
    const BandMetadata* Band(int number) const {
        return number >= 1 && number <= BandCount() ? &(*bands)[static_cast<std::size_t>(number - 1)] : nullptr;
    }
    // Whether other describes the same raster (the file it came from aside).
    bool SameRaster(const RasterMetadata& other) const;
};

// The process's copy of a driver name: records point at it instead of holding their own.
std::string_view DriverName(std::string_view name);

// One list for the band lists that are described alike. Lists with statistics or colour
// tables, which rarely repeat, are not kept.
class BandListInterner {
  public:
    std::shared_ptr<const BandList> Intern(BandList bands);

  private:
    std::mutex m_mutex;
    std::unordered_multimap<std::size_t, std::shared_ptr<const BandList>> m_lists;
};

// What records read by one reader share: reference systems and band lists.
struct MetadataInterner {
    ReferenceInterner references;
    BandListInterner bandLists;
};

// The record of an opened dataset; references and band lists go through interner when one is
// given.
std::shared_ptr<const RasterMetadata> ReadRasterMetadata(GDALDataset& dataset,
                                                         const FileIdentity& identity,
                                                         MetadataInterner* interner = nullptr);
// The same into a record made elsewhere (default-constructed).
void ReadRasterMetadataInto(GDALDataset& dataset, const FileIdentity& identity,
                            MetadataInterner* interner, RasterMetadata& record);
