#include "host/export/geotiff_writer.h"

#include <tiffio.h>

#include <cstring>
#include <string_view>

#include "host/export/raster_copy.h"

namespace {

// Metadata domains both routes write alike, or neither writes (the structure is the created
// file's own, the others are answers to queries, not stored metadata).
bool CarriedDomain(std::string_view domain) {
    return domain.empty() || domain == "IMAGE_STRUCTURE" || domain == "DERIVED_SUBDATASETS" ||
           domain == "LocationInfo";
}

bool OnlyCarriedDomains(GDALMajorObject& object) {
    CPLStringList domains(object.GetMetadataDomainList());
    for (int i = 0; i < domains.size(); ++i)
        if (!CarriedDomain(domains[i])) return false;
    return true;
}

bool SameAsCreated(GDALRasterBand& band, int bandCount) {
    const int mask = band.GetMaskFlags();
    if (mask != GMF_ALL_VALID && mask != GMF_NODATA) return false;
    if (band.GetDefaultRAT() != nullptr || band.GetCategoryNames() != nullptr) return false;
    if (!OnlyCarriedDomains(band)) return false;
    // A bit depth or signedness the source declares changes how CreateCopy makes the file.
    if (band.GetMetadataItem("NBITS", "IMAGE_STRUCTURE") != nullptr ||
        band.GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE") != nullptr)
        return false;
    if (band.GetColorInterpretation() == GCI_AlphaBand) return false;
    if (band.GetColorTable() != nullptr &&
        (bandCount != 1 || band.GetRasterDataType() != GDT_Byte))
        return false;
    return true;
}

// GDAL's own TIFF tags (its metadata and its no-data value).
constexpr ttag_t kGdalMetadataTag = 42112;
constexpr ttag_t kGdalNoDataTag = 42113;

bool AnyNoData(GDALDataset& source) {
    for (int b = 1; b <= source.GetRasterCount(); ++b) {
        int has = FALSE;
        source.GetRasterBand(b)->GetNoDataValue(&has);
        if (has) return true;
    }
    return false;
}

// libtiff writes the values of extension tags in the order they were first set. CreateCopy sets
// the metadata, then the no-data value, then the georeferencing; a created dataset sets the
// metadata, the georeferencing, then the no-data value when it writes its first block. Setting
// the two tags first (GDAL writes their values over these, or removes an empty metadata tag)
// gives them CreateCopy's place.
void OrderNoDataLikeTheCopy(GDALDataset& target) {
    auto* tiff = static_cast<TIFF*>(target.GetInternalHandle("TIFF_HANDLE"));
    if (tiff == nullptr) return;
    TIFFSetField(tiff, kGdalMetadataTag, "");
    TIFFSetField(tiff, kGdalNoDataTag, "");
}

}  // namespace

bool CreateWritesTheSameGeoTiff(GDALDataset& source) {
    const int bands = source.GetRasterCount();
    if (bands < 1 || source.GetGCPCount() > 0 || !OnlyCarriedDomains(source)) return false;
    for (int b = 1; b <= bands; ++b)
        if (!SameAsCreated(*source.GetRasterBand(b), bands)) return false;
    return true;
}

GDALDatasetUniquePtr WriteGeoTiff(GDALDriver& driver, const std::string& path, GDALDataset& source,
                                  const CPLStringList& options, bool freshTarget) {
    const int bands = source.GetRasterCount();
    const GDALDataType type = source.GetRasterBand(1)->GetRasterDataType();
    char** list = const_cast<char**>(options.List());
    // The driver's own entry point skips the identification of whatever is at path (under GDAL's
    // driver-manager lock), which a new file in a new folder does not need.
    GDALDatasetUniquePtr target(
        freshTarget && driver.pfnCreate != nullptr
            ? GDALDataset::FromHandle(driver.pfnCreate(path.c_str(), source.GetRasterXSize(),
                                                       source.GetRasterYSize(), bands, type, list))
            : driver.Create(path.c_str(), source.GetRasterXSize(), source.GetRasterYSize(), bands,
                            type, list));
    if (!target) return nullptr;
    if (AnyNoData(source)) OrderNoDataLikeTheCopy(*target);
    double transform[6];
    if (source.GetGeoTransform(transform) == CE_None) target->SetGeoTransform(transform);
    if (const OGRSpatialReference* reference = source.GetSpatialRef())
        target->SetSpatialRef(reference);
    if (char** metadata = source.GetMetadata()) target->SetMetadata(metadata);
    for (int b = 1; b <= bands; ++b) {
        GDALRasterBand* from = source.GetRasterBand(b);
        GDALRasterBand* to = target->GetRasterBand(b);
        if (from->GetDescription()[0] != '\0') to->SetDescription(from->GetDescription());
        if (char** metadata = from->GetMetadata()) to->SetMetadata(metadata);
        int has = FALSE;
        const double noData = from->GetNoDataValue(&has);
        if (has) to->SetNoDataValue(noData);
        const double offset = from->GetOffset(&has);
        if (has && offset != 0.0) to->SetOffset(offset);
        const double scale = from->GetScale(&has);
        if (has && scale != 1.0) to->SetScale(scale);
        if (from->GetUnitType()[0] != '\0') to->SetUnitType(from->GetUnitType());
        if (GDALColorTable* table = from->GetColorTable()) to->SetColorTable(table);
        if (from->GetColorInterpretation() != to->GetColorInterpretation())
            to->SetColorInterpretation(from->GetColorInterpretation());
    }
    if (!CopyPixelsInSwaths(source, *target)) return nullptr;
    return target;
}
