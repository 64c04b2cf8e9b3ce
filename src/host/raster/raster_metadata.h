#pragma once
// What the host knows of a raster file without holding it open: size, geotransform, reference
// system, bands (type, no-data value, stored statistics, colour table), overview count. Read once
// from an opened dataset; immutable afterwards and shared between threads.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/com/types.h"

// Which file a record was read from: a file replaced, rewritten or removed no longer matches.
struct FileIdentity {
    bool known = false;  // false for names that are not plain files (GDAL dataset names, URLs)
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtimeSeconds = 0, mtimeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of path now; known stays false when it is not a regular file.
FileIdentity IdentityOf(const std::string& path);

// A reference system shared by many records and views (one object per distinct definition),
// held in traditional GIS axis order (longitude/easting first) like every reference of the host.
// Immutable; safe to use from several threads.
class SharedReference {
  public:
    // shares: how many copies of the definition are kept, each behind a lock of its own, so that
    // threads reading the same system seldom wait for each other.
    explicit SharedReference(const OGRSpatialReference& definition, std::size_t shares = 1);
    // A copy for the caller's own use; OGR objects are not safe to read from several threads.
    OGRSpatialReference Copy() const;
    // The result of read(definition) on one of the copies, under its lock; read keeps no
    // pointer to the definition.
    template <class Read>
    auto With(Read&& read) const {
        Share& share = Pick();
        std::lock_guard lock(share.mutex);
        return read(static_cast<const OGRSpatialReference&>(share.definition));
    }
    // The definition as WKT 2 (2018), written on first use.
    const std::string& Wkt() const;
    // Whether other is the same system, axis order aside.
    bool SameAs(const SharedReference& other) const;
    bool SameAs(const OGRSpatialReference& other) const;
    bool IsLocal() const { return m_local; }

  private:
    struct Share {
        std::mutex mutex;
        OGRSpatialReference definition;
    };
    Share& Pick() const;

    std::vector<std::unique_ptr<Share>> m_shares;
    bool m_local = false;
    mutable std::once_flag m_wktOnce;
    mutable std::string m_wkt;
};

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

// Interns reference systems so that equal definitions share one object.
class ReferenceInterner {
  public:
    std::shared_ptr<const SharedReference> Intern(const OGRSpatialReference& definition);

  private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const SharedReference>> m_references;
};

// The record of an opened dataset; references go through interner when one is given.
std::shared_ptr<const RasterMetadata> ReadRasterMetadata(GDALDataset& dataset,
                                                         const FileIdentity& identity,
                                                         ReferenceInterner* interner = nullptr);
