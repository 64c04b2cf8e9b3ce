/*
 * Copies a GDAL dataset's size, placement, spatial reference and bands into a record, and compares
 * such records. Equal parts can be shared between records: driver names through a process-wide
 * set, references and band lists through the interner the caller passes, or as separate objects
 * when it is null. IdentityOf supplies the file facts by which a later caller can tell whether a
 * record still fits its file.
 */
#include "host/raster/raster_metadata.h"

#include <cpl_string.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>

#include "host/raster/pixel_types.h"

namespace {

bool SameTable(const GDALColorTable* a, const GDALColorTable* b) {
    // With at least one pointer null, a == b holds only when both are.
    if (a == nullptr || b == nullptr) return a == b;
    return a->IsSame(b) != 0;
}

void Mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Leaves out statistics and colour tables, because Intern turns away lists that have either before
// it hashes.
std::size_t HashOf(const BandList& bands) {
    std::size_t seed = bands.size();
    for (const BandMetadata& band : bands) {
        Mix(seed, std::hash<std::string>{}(band.description));
        Mix(seed, static_cast<std::size_t>(band.dataType));
        Mix(seed, static_cast<std::size_t>(band.pixelType));
        // Every NaN no-data value hashes alike, as they compare alike.
        const double noData = !band.hasNoData ? 0.0 : band.noData != band.noData ? 1.5 : band.noData;
        // A band without a no-data value mixes in 0.0, as does one whose value is 0. The two
        // collide here, and the full comparison in Intern tells them apart.
        Mix(seed, std::bit_cast<std::uint64_t>(noData));
    }
    return seed;
}

const BandList& NoBands() {
    static const BandList none;
    return none;
}

}  // namespace

std::string_view DriverName(std::string_view name) {
    static std::mutex mutex;
    // Names are never removed and set nodes do not move, so the returned view stays valid for the
    // rest of the process.
    static std::set<std::string, std::less<>>* names = new std::set<std::string, std::less<>>();
    std::lock_guard lock(mutex);
    auto found = names->find(name);
    if (found == names->end()) found = names->emplace(name).first;
    return *found;
}

std::shared_ptr<const BandList> BandListInterner::Intern(BandList bands) {
    // One band with statistics or a colour table is enough to give the list an object of its own,
    // which never enters the table.
    for (const BandMetadata& band : bands)
        if (band.hasStatistics || band.colorTable) return std::make_shared<const BandList>(std::move(bands));
    const std::size_t hash = HashOf(bands);
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_lists.equal_range(hash);
    // Different lists can share a hash, so each candidate is compared in full before it is
    // returned.
    for (auto it = first; it != last; ++it)
        if (*it->second == bands) return it->second;
    return m_lists.emplace(hash, std::make_shared<const BandList>(std::move(bands)))->second;
}

const BandList& RasterMetadata::Bands() const { return bands ? *bands : NoBands(); }

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    // Folders, missing files and dataset names that are not paths come back with the default
    // identity.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return identity;
    identity.known = true;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.size = static_cast<unsigned long long>(info.st_size);
    identity.mtimeSeconds = static_cast<long long>(info.st_mtim.tv_sec);
    identity.mtimeNanoseconds = static_cast<long long>(info.st_mtim.tv_nsec);
    return identity;
}

// No-data values and statistics count only where both bands have them. NaN differs from itself, so
// that very test is used to let two NaN values match.
bool BandMetadata::operator==(const BandMetadata& other) const {
    return description == other.description && dataType == other.dataType &&
           pixelType == other.pixelType && hasNoData == other.hasNoData &&
           (!hasNoData || noData == other.noData || (noData != noData && other.noData != other.noData)) &&
           hasStatistics == other.hasStatistics &&
           (!hasStatistics || statistics == other.statistics) &&
           SameTable(colorTable.get(), other.colorTable.get());
}

// Plain fields are compared first and the spatial references last. The file identity is left out,
// so two copies of one raster can match.
bool RasterMetadata::SameRaster(const RasterMetadata& other) const {
    if (driver != other.driver || width != other.width || height != other.height ||
        hasGeoTransform != other.hasGeoTransform || Bands() != other.Bands() ||
        overviewCount != other.overviewCount || subdatasetCount != other.subdatasetCount)
        return false;
    if (hasGeoTransform && geoTransform != other.geoTransform) return false;
    // At least one reference is null here, so the result is true only when both are.
    if (!reference || !other.reference) return reference == other.reference;
    if (reference == other.reference) return true;
    const OGRSpatialReference theirs = other.reference->Copy();
    return reference->With(
        [&](const OGRSpatialReference& mine) { return mine.IsSame(&theirs) != 0; });
}

std::shared_ptr<const RasterMetadata> ReadRasterMetadata(GDALDataset& dataset,
                                                         const FileIdentity& identity,
                                                         MetadataInterner* interner) {
    auto record = std::make_shared<RasterMetadata>();
    ReadRasterMetadataInto(dataset, identity, interner, *record);
    return record;
}

// Expects a fresh record: driver, reference, overview count and bands are written only when the
// dataset supplies them, so earlier values would remain.
void ReadRasterMetadataInto(GDALDataset& dataset, const FileIdentity& identity,
                            MetadataInterner* interner, RasterMetadata& record) {
    record.identity = identity;
    if (GDALDriver* driver = dataset.GetDriver()) record.driver = DriverName(driver->GetDescription());
    record.width = dataset.GetRasterXSize();
    record.height = dataset.GetRasterYSize();
    record.hasGeoTransform = dataset.GetGeoTransform(record.geoTransform.data()) == CE_None;
    // Without a transform, cell positions serve as coordinates: column 5, row 7 maps to x = 5, y =
    // 7.
    if (!record.hasGeoTransform) record.geoTransform = {0, 1, 0, 0, 0, 1};
    if (const OGRSpatialReference* definition = dataset.GetSpatialRef();
        definition != nullptr && !definition->IsEmpty()) {
        if (interner != nullptr) {
            record.reference = interner->references.Intern(*definition);
        } else {
            record.reference = std::make_shared<const SharedReference>(*definition);
        }
    }
    // GDAL lists a name and a description for each subdataset, so 6 items mean 3 subdatasets.
    record.subdatasetCount = CSLCount(dataset.GetMetadata("SUBDATASETS")) / 2;
    BandList bands(static_cast<size_t>(dataset.GetRasterCount()));
    for (int i = 1; i <= dataset.GetRasterCount(); ++i) {
        GDALRasterBand& band = *dataset.GetRasterBand(i);
        // GDAL counts bands from 1 and the list from 0.
        BandMetadata& entry = bands[static_cast<size_t>(i - 1)];
        entry.description = band.GetDescription();
        entry.dataType = band.GetRasterDataType();
        entry.pixelType = PixelTypeOfBand(band);
        int has = FALSE;
        entry.noData = band.GetNoDataValue(&has);
        entry.hasNoData = has != FALSE;
        if (!entry.hasNoData) entry.noData = 0;
        // Only statistics stored with the dataset; they are never computed here.
        entry.hasStatistics =
            band.GetStatistics(FALSE, FALSE, &entry.statistics[0], &entry.statistics[1],
                               &entry.statistics[2], &entry.statistics[3]) == CE_None;
        // Clears whatever a failed call may have left in the array.
        if (!entry.hasStatistics) entry.statistics = {};
        // The colour table belongs to the dataset, so it is copied to outlast the dataset's
        // closing.
        if (band.GetColorInterpretation() == GCI_PaletteIndex)
            if (const GDALColorTable* table = band.GetColorTable())
                entry.colorTable = std::make_shared<const GDALColorTable>(*table);
        // The first band's overview count stands for the whole dataset.
        if (i == 1) record.overviewCount = band.GetOverviewCount();
    }
    if (!bands.empty())
        record.bands = interner != nullptr ? interner->bandLists.Intern(std::move(bands))
                                            : std::make_shared<const BandList>(std::move(bands));
}
