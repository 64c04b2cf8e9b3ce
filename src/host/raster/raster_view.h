#pragma once
// The view a raster shows of its dataset, and its realisation as a chain of virtual datasets
// over the source: colour expansion, band selection, window and size (translation) or
// reprojection (warping; also for a source with a rotated geotransform, whose view is its
// north-up bounding grid). Every view starts again from the dataset's native state, so warps
// never stack, and nothing is ever set on the source dataset itself.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <vector>

#include "host/raster/dataset_handle.h"

struct RasterViewState {
    // The reference system of the view; null when neither the dataset nor the view has one.
    // Shared, never copied with the view: a raster's native view points at its record's system.
    std::shared_ptr<const SharedReference> reference;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int width = 0, height = 0;
    int resampling = 0;
    // One value per view band; empty when the view has no no-data values.
    std::vector<double> noData;
};

// The native state of a dataset with the given view bands (1-based numbers of the dataset,
// or of its RGB expansion).
RasterViewState NativeViewState(GDALDataset& dataset, const std::vector<int>& bands);
RasterViewState NativeViewState(const RasterMetadata& dataset, const std::vector<int>& bands);

// Extent and size of the dataset warped into reference (GDAL's suggested warp output).
bool SuggestedWarpView(GDALDataset& dataset, std::shared_ptr<const SharedReference> reference,
                       RasterViewState& view);

// Datasets of a realised view; the last one is what readers read. Released in reverse order.
class ViewChain {
  public:
    ViewChain() = default;
    ViewChain(ViewChain&&) = default;
    ViewChain& operator=(ViewChain&&) = default;
    ~ViewChain();
    GDALDataset* Top() const { return m_top; }
    void Push(GDALDatasetUniquePtr dataset);
    void SetTop(GDALDataset* dataset) { m_top = dataset; }
    // Keeps what the source dataset needs (its lease) until the chain is released.
    void Keep(std::shared_ptr<void> source) { m_kept.push_back(std::move(source)); }
    // Whether the view's cells are computed from several source cells (resampling or warping):
    // GDAL's answers for those can depend on the windows they are read in.
    bool Resamples() const { return m_resamples; }
    void SetResamples(bool resamples) { m_resamples = resamples; }

  private:
    std::vector<std::shared_ptr<void>> m_kept;  // released after the datasets over it
    std::vector<GDALDatasetUniquePtr> m_owned;
    GDALDataset* m_top = nullptr;
    bool m_resamples = false;
};

// A virtual dataset of the listed bands (1-based) of source over the window (in source pixels,
// fractions allowed; null for the whole raster) at width x height, built directly through the
// VRT classes: the same dataset GDAL's translation to VRT builds (same description), without
// the driver identification and reopening that translation does under GDAL's global lock.
// Null when source has something only the translation carries over (masks, attribute tables,
// GCPs, other metadata domains, 64-bit integer bands).
GDALDatasetUniquePtr TranslateToVrt(GDALDataset& source, const std::vector<int>& bands,
                                    const double* window, int width, int height,
                                    const char* resampling);

// Builds the chain for view over the source dataset with the bands listed (1-based) after an
// optional RGB expansion. False with a log entry when GDAL refuses.
bool RealiseView(GDALDataset& source, bool expandRgb, const std::vector<int>& bands,
                 const RasterViewState& view, ViewChain& chain);
