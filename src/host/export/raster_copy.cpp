#include "host/export/raster_copy.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// About this many bytes of pixels per swath: a few tiles of rows, small beside GDAL's cache.
constexpr std::size_t kSwathBytes = 8u << 20;
// GDAL's block cache keeps a band of many blocks per row in squares of this many blocks a side and
// writes them out square by square; a swath of whole squares keeps the order of blocks in the
// file the one a single flush at the end gives.
constexpr int kCacheSquare = 64;
constexpr int kSquaredFrom = kCacheSquare / 2;  // blocks per row
// Above this, a swath of whole squares is not worth its buffer: GDAL's own whole-raster copy
// (the one CreateCopy makes, leaving the written blocks to the cache) is used instead.
constexpr std::size_t kMaxSwathBytes = 64u << 20;

std::size_t PixelBytes(GDALDataset& dataset) {
    GDALRasterBand* first = dataset.GetRasterBand(1);
    return static_cast<std::size_t>(GDALGetDataTypeSizeBytes(first->GetRasterDataType())) *
           static_cast<std::size_t>(dataset.GetRasterCount());
}

bool ReadWrite(GDALRWFlag direction, GDALDataset& dataset, int row, int rows, void* buffer) {
    const int bands = dataset.GetRasterCount();
    const GDALDataType type = dataset.GetRasterBand(1)->GetRasterDataType();
    const int size = GDALGetDataTypeSizeBytes(type);
    const int width = dataset.GetRasterXSize();
    const GSpacing pixel = static_cast<GSpacing>(size) * bands;
    return dataset.RasterIO(direction, 0, row, width, rows, buffer, width, rows, type, bands,
                            nullptr, pixel, pixel * width, size, nullptr) == CE_None;
}

// Whether target takes whole strips through its driver's block writer the way its block cache
// writes them out: a GeoTIFF of strips as wide as the raster, of one band or with the bands of a
// pixel interleaved in each strip (a band-interleaved file keeps each band's strips apart, in the
// order the cache writes them band by band).
bool TakesStripsDirectly(GDALDataset& target, int blockWidth) {
    // A GeoTIFF made through its driver's entry point has no driver set; its TIFF handle says
    // what it is.
    if (target.GetInternalHandle("TIFF_HANDLE") == nullptr) return false;
    if (blockWidth != target.GetRasterXSize()) return false;
    if (target.GetRasterCount() == 1) return true;
    const char* interleave = target.GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
    return interleave != nullptr && EQUAL(interleave, "PIXEL");
}

// The rows of source, swath by swath, read band after band into one buffer and handed to the
// target's block writer strip by strip: each strip is written once, in order, as the block
// cache's flush writes it, without going through the cache (and its process-wide lock) on the
// way. The last strip of a raster whose height is not a whole number of strips is handed over
// padded to the strip's height, as the block writer reads whole blocks.
bool CopyStripsDirectly(GDALDataset& source, GDALDataset& target, int swath, int stripRows) {
    const int width = source.GetRasterXSize(), height = source.GetRasterYSize();
    const int bands = source.GetRasterCount();
    const GDALDataType type = source.GetRasterBand(1)->GetRasterDataType();
    const std::size_t size = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(type));
    const std::size_t line = size * static_cast<std::size_t>(width);
    const std::size_t bandBytes = line * static_cast<std::size_t>(swath);
    std::vector<std::uint8_t> buffer(bandBytes * static_cast<std::size_t>(bands));
    std::vector<std::uint8_t> padded;
    for (int row = 0; row < height; row += swath) {
        const int rows = std::min(swath, height - row);
        const GSpacing bandSpace = static_cast<GSpacing>(line) * rows;
        if (source.RasterIO(GF_Read, 0, row, width, rows, buffer.data(), width, rows, type, bands,
                            nullptr, static_cast<GSpacing>(size), static_cast<GSpacing>(line),
                            bandSpace, nullptr) != CE_None)
            return false;
        for (int strip = row; strip < row + rows; strip += stripRows) {
            const int stripHeight = std::min(stripRows, height - strip);
            for (int b = 0; b < bands; ++b) {
                std::uint8_t* start = buffer.data() + static_cast<std::size_t>(bandSpace) * b +
                                      line * static_cast<std::size_t>(strip - row);
                if (stripHeight < stripRows) {
                    padded.assign(line * static_cast<std::size_t>(stripRows), 0);
                    std::copy_n(start, line * static_cast<std::size_t>(stripHeight), padded.begin());
                    start = padded.data();
                }
                if (target.GetRasterBand(b + 1)->WriteBlock(0, strip / stripRows, start) != CE_None)
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

bool CopyPixelsInSwaths(GDALDataset& source, GDALDataset& target) {
    const int width = source.GetRasterXSize(), height = source.GetRasterYSize();
    if (width <= 0 || height <= 0 || source.GetRasterCount() < 1) return true;
    int blockWidth = 0, blockHeight = 0;
    target.GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
    blockHeight = std::max(blockHeight, 1);
    const std::size_t rowBytes = PixelBytes(source) * static_cast<std::size_t>(width);
    std::size_t blockRows = std::max<std::size_t>(1, kSwathBytes / (rowBytes * blockHeight));
    if ((width + blockWidth - 1) / std::max(blockWidth, 1) >= kSquaredFrom)
        blockRows = (blockRows + kCacheSquare - 1) / kCacheSquare * kCacheSquare;
    if (blockRows * static_cast<std::size_t>(blockHeight) < static_cast<std::size_t>(height) &&
        blockRows * blockHeight * rowBytes > kMaxSwathBytes)
        return GDALDatasetCopyWholeRaster(GDALDataset::ToHandle(&source),
                                          GDALDataset::ToHandle(&target), nullptr, nullptr,
                                          nullptr) == CE_None;
    const int swath = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(height), blockRows * static_cast<std::size_t>(blockHeight)));
    if (TakesStripsDirectly(target, blockWidth)) return CopyStripsDirectly(source, target, swath, blockHeight);
    std::vector<std::uint8_t> buffer(rowBytes * static_cast<std::size_t>(swath));
    for (int row = 0; row < height; row += swath) {
        const int rows = std::min(swath, height - row);
        if (!ReadWrite(GF_Read, source, row, rows, buffer.data()) ||
            !ReadWrite(GF_Write, target, row, rows, buffer.data()))
            return false;
        // Written out now, in the order the rows came, and no longer cached.
        for (int b = 1; b <= target.GetRasterCount(); ++b)
            if (target.GetRasterBand(b)->FlushCache(false) != CE_None) return false;
    }
    return true;
}

GDALDatasetUniquePtr ReadIntoMemory(GDALDataset& source, std::size_t maxBytes) {
    const int width = source.GetRasterXSize(), height = source.GetRasterYSize();
    const int bands = source.GetRasterCount();
    if (width <= 0 || height <= 0 || bands < 1) return nullptr;
    const std::size_t bytes =
        PixelBytes(source) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes > maxBytes) return nullptr;
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (mem == nullptr) return nullptr;
    const GDALDataType type = source.GetRasterBand(1)->GetRasterDataType();
    const char* interleaved[] = {"INTERLEAVE=PIXEL", nullptr};
    GDALDatasetUniquePtr copy(mem->Create("", width, height, bands, type,
                                          const_cast<char**>(interleaved)));
    if (!copy) return nullptr;
    double transform[6];
    if (source.GetGeoTransform(transform) == CE_None) copy->SetGeoTransform(transform);
    if (const OGRSpatialReference* reference = source.GetSpatialRef())
        copy->SetSpatialRef(reference);
    copy->SetMetadata(source.GetMetadata());
    for (int b = 1; b <= bands; ++b) {
        GDALRasterBand* from = source.GetRasterBand(b);
        GDALRasterBand* to = copy->GetRasterBand(b);
        to->SetDescription(from->GetDescription());
        to->SetMetadata(from->GetMetadata());
        int hasNoData = FALSE;
        const double noData = from->GetNoDataValue(&hasNoData);
        if (hasNoData) to->SetNoDataValue(noData);
        if (GDALColorTable* table = from->GetColorTable()) to->SetColorTable(table);
        to->SetColorInterpretation(from->GetColorInterpretation());
    }
    // The memory dataset's own pixel buffer, filled with one read of the whole window.
    void* pixels = copy->GetInternalHandle("MEMORY1");
    if (pixels == nullptr || !ReadWrite(GF_Read, source, 0, height, pixels)) return nullptr;
    return copy;
}
