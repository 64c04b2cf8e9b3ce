/*
 * Turns a requested view of a raster (reference system, extent, size, bands, no-data) into a chain
 * of virtual GDAL datasets whose top delivers it. RealiseView compares the view with the native
 * state of its base and then warps, cuts a window or leaves the dataset as it is; no-data values
 * are settled last, on whatever is then on top. A window is first built directly as a VRT, and
 * GDAL's translation takes over when the direct build declines. Every step reads from the dataset
 * below it, so the chain owns them all and closes them from the top down. The source itself is
 * never changed.
 */
#include "host/raster/raster_view.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <vrtdataset.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/raster/gdal_support.h"

namespace {

// 17 significant digits bring a double back unchanged when GDAL parses the argument, so extents
// and windows do not drift.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

const char* ResamplingName(int method) {
    switch (method) {
        case 1:
            return "bilinear";
        case 2:
            return "cubic";
        // Any other number falls back to nearest neighbour.
        default:
            return "near";
    }
}

bool SameReference(const std::shared_ptr<const SharedReference>& a,
                   const std::shared_ptr<const SharedReference>& b) {
    // Two missing references count as the same, one missing as different.
    if (!a || !b) return !a == !b;
    return a->SameAs(*b);
}

// Runs GDAL's translation on source and makes the result the new top. The arguments must ask for
// VRT output: the target name is empty and the result reads from source later, so source must
// outlive it. On failure the chain is unchanged.
bool Translate(GDALDataset* source, const CPLStringList& arguments, ViewChain& chain) {
    GdalErrorCapture capture;
    GDALTranslateOptions* options =
        GDALTranslateOptionsNew(const_cast<char**>(arguments.List()), nullptr);
    if (options == nullptr) {
        LogHostFailure("raster view translation options", capture.LastError());
        return false;
    }
    int usageError = FALSE;
    GDALDatasetH result = GDALTranslate("", GDALDataset::ToHandle(source), options, &usageError);
    // Freed before the result is examined, so both outcomes release the options.
    GDALTranslateOptionsFree(options);
    if (result == nullptr) {
        LogHostFailure("raster view translation", capture.LastError());
        return false;
    }
    chain.Push(GDALDatasetUniquePtr(GDALDataset::FromHandle(result)));
    return true;
}

// Works like Translate, with the warper. The null target makes GDAL create a new dataset instead
// of writing into an existing one.
bool Warp(GDALDataset* source, const CPLStringList& arguments, ViewChain& chain) {
    GdalErrorCapture capture;
    GDALWarpAppOptions* options =
        GDALWarpAppOptionsNew(const_cast<char**>(arguments.List()), nullptr);
    if (options == nullptr) {
        LogHostFailure("raster view warp options", capture.LastError());
        return false;
    }
    GDALDatasetH sourceHandle = GDALDataset::ToHandle(source);
    int usageError = FALSE;
    GDALDatasetH result = GDALWarp("", nullptr, 1, &sourceHandle, options, &usageError);
    GDALWarpAppOptionsFree(options);
    if (result == nullptr) {
        LogHostFailure("raster view warp", capture.LastError());
        return false;
    }
    chain.Push(GDALDatasetUniquePtr(GDALDataset::FromHandle(result)));
    return true;
}

void AddBands(CPLStringList& arguments, const std::vector<int>& bands) {
    for (int band : bands) {
        arguments.AddString("-b");
        arguments.AddString(std::to_string(band).c_str());
    }
}

// A geotransform with rotation or shear terms: the source grid is not the north-up grid of its
// view, so no translation can deliver the view; it is warped.
bool IsRotated(GDALDataset& dataset) {
    double gt[6] = {0, 1, 0, 0, 0, 1};
    // A dataset without a geotransform counts as not rotated.
    return dataset.GetGeoTransform(gt) == CE_None && (gt[2] != 0 || gt[4] != 0);
}

// Order matters as well as content: of three bands, 1, 2, 3 is the plain dataset, while 3, 2, 1 or
// 1, 1, 2 needs a selection step.
bool IsAllBands(const std::vector<int>& bands, int count) {
    if (static_cast<int>(bands.size()) != count) return false;
    for (int i = 0; i < count; ++i)
        if (bands[i] != i + 1) return false;
    return true;
}

// Domains the direct build can meet without losing information that it would have to copy; the
// empty name is the default domain.
bool SupportedDomain(const char* domain) {
    for (const char* known : {"", "IMAGE_STRUCTURE", "DERIVED_SUBDATASETS"})
        if (std::strcmp(domain, known) == 0) return true;
    return false;
}

// What the direct build does not carry over; such sources go through the translation.
bool TranslationOnly(GDALDataset& source, const std::vector<int>& bands) {
    if (source.GetGCPCount() > 0) return true;
    const CPLStringList domains(source.GetMetadataDomainList());
    for (int i = 0; i < domains.size(); ++i)
        if (!SupportedDomain(domains[i])) return true;
    for (int number : bands) {
        // A bad band number makes the direct build decline before it can use a null band.
        if (number < 1 || number > source.GetRasterCount()) return true;
        GDALRasterBand* band = source.GetRasterBand(number);
        const GDALDataType type = band->GetRasterDataType();
        // CopyBandInfo passes no-data as a double, which cannot hold every 64-bit integer.
        if (type == GDT_Int64 || type == GDT_UInt64) return true;
        const int mask = band->GetMaskFlags();
        // Alpha and separate mask bands are not rebuilt; only "all valid" and no-data masks follow
        // from what CopyBandInfo copies.
        if (mask != GMF_ALL_VALID && mask != GMF_NODATA) return true;
        if (band->GetDefaultRAT() != nullptr || band->GetCategoryNames() != nullptr) return true;
        int has = FALSE;
        // The call fills has before it is tested. An explicit offset of 0 or scale of 1 changes
        // nothing, so it does not force the translation.
        if (band->GetOffset(&has) != 0.0 && has) return true;
        has = FALSE;
        if (band->GetScale(&has) != 1.0 && has) return true;
        const CPLStringList bandDomains(band->GetMetadataDomainList());
        for (int i = 0; i < bandDomains.size(); ++i)
            if (!SupportedDomain(bandDomains[i])) return true;
    }
    return false;
}

// The band information a translation copies; statistics and the unit only when the grid is
// unchanged.
void CopyBandInfo(GDALRasterBand& from, GDALRasterBand& to, bool sameGrid) {
    const bool statistics = sameGrid;
    CPLStringList metadata;
    // Stored statistics describe the whole source grid and would be wrong for a window or another
    // size.
    for (char** item = from.GetMetadata(); item != nullptr && *item != nullptr; ++item)
        if (statistics || !STARTS_WITH_CI(*item, "STATISTICS_")) metadata.AddString(*item);
    to.SetMetadata(metadata.List());
    to.SetColorTable(from.GetColorTable());
    to.SetColorInterpretation(from.GetColorInterpretation());
    if (std::strlen(from.GetDescription()) > 0) to.SetDescription(from.GetDescription());
    int has = FALSE;
    const double noData = from.GetNoDataValue(&has);
    if (has) to.SetNoDataValue(noData);
    if (sameGrid && !EQUAL(from.GetUnitType(), "")) to.SetUnitType(from.GetUnitType());
}

}  // namespace

// Builds the VRT without GDAL's argument parsing. The window is x offset, y offset, width and
// height in source pixels; null means the whole raster. A null result covers both "not suited" and
// "failed", and the caller then uses the translation.
GDALDatasetUniquePtr TranslateToVrt(GDALDataset& source, const std::vector<int>& bands,
                                    const double* window, int width, int height,
                                    const char* resampling) {
    if (TranslationOnly(source, bands) || width < 1 || height < 1) return nullptr;
    const double whole[4] = {0, 0, static_cast<double>(source.GetRasterXSize()),
                             static_cast<double>(source.GetRasterYSize())};
    const double* w = window != nullptr ? window : whole;
    const bool sameGrid = w[0] == 0 && w[1] == 0 && w[2] == whole[2] && w[3] == whole[3] &&
                          width == source.GetRasterXSize() && height == source.GetRasterYSize();
    GDALDatasetUniquePtr result(GDALDataset::FromHandle(VRTCreate(width, height)));
    auto* vrt = dynamic_cast<VRTDataset*>(result.get());
    if (vrt == nullptr) return nullptr;
    if (const OGRSpatialReference* reference = source.GetSpatialRef()) vrt->SetSpatialRef(reference);
    double gt[6];
    if (source.GetGeoTransform(gt) == CE_None) {
        // The origin moves before the cell terms are scaled, since the offsets count source cells.
        // With origin (100, 500), cells of 10 and -10, and window 2, 3, 4, 4 shown at 8 x 8, the
        // origin becomes (120, 470) and the cells 5 and -5.
        gt[0] += w[0] * gt[1] + w[1] * gt[2];
        gt[3] += w[0] * gt[4] + w[1] * gt[5];
        gt[1] *= w[2] / width;
        gt[2] *= w[3] / height;
        gt[4] *= w[2] / width;
        gt[5] *= w[3] / height;
        vrt->SetGeoTransform(gt);
    }
    vrt->SetMetadata(source.GetMetadata());
    for (const char* key : {"COMPRESSION", "INTERLEAVE"})
        if (const char* value = source.GetMetadataItem(key, "IMAGE_STRUCTURE"))
            vrt->SetMetadataItem(key, value, "IMAGE_STRUCTURE");
    for (std::size_t i = 0; i < bands.size(); ++i) {
        GDALRasterBand* from = source.GetRasterBand(bands[i]);
        // On an unchanged grid the virtual bands keep the source's blocks.
        CPLStringList blocks;
        if (sameGrid) {
            int blockX = 0, blockY = 0;
            from->GetBlockSize(&blockX, &blockY);
            blocks.SetNameValue("BLOCKXSIZE", std::to_string(blockX).c_str());
            blocks.SetNameValue("BLOCKYSIZE", std::to_string(blockY).c_str());
        }
        if (vrt->AddBand(from->GetRasterDataType(), blocks.List()) != CE_None) return nullptr;
        // Bands are numbered in the order they were added, so the position in the list, not the
        // source number, gives the new number.
        auto* to = dynamic_cast<VRTSourcedRasterBand*>(vrt->GetRasterBand(static_cast<int>(i) + 1));
        if (to == nullptr) return nullptr;
        auto simple = std::make_unique<VRTSimpleSource>();
        if (resampling != nullptr) simple->SetResampling(resampling);
        // Maps the window, fractions included, onto the full output band; any difference in size
        // is resolved when pixels are read.
        to->ConfigureSource(simple.get(), from, FALSE, w[0], w[1], w[2], w[3], 0, 0, width, height);
        // AddSource takes over the source, hence the release.
        if (to->AddSource(simple.release()) != CE_None) return nullptr;
        CopyBandInfo(*from, *to, sameGrid);
    }
    return result;
}

// Later datasets read from earlier ones, so they are closed newest first. A vector's own
// destructor does not promise that order.
ViewChain::~ViewChain() {
    m_top = nullptr;
    while (!m_owned.empty()) m_owned.pop_back();
}

void ViewChain::Push(GDALDatasetUniquePtr dataset) {
    // Taken before the move, which leaves dataset null.
    m_top = dataset.get();
    m_owned.push_back(std::move(dataset));
}

namespace {

// The extent of a width x height grid under a geotransform (a north-up unit grid without one).
void PutNativeExtent(bool hasGeoTransform, const double* geoTransform, RasterViewState& view) {
    // Reads view.width and view.height, so both must be set before the call. Without a
    // geotransform, 200 x 100 pixels cover x 0 to 200 and y 0 to 100, with the first row at the
    // top.
    double gt[6] = {0, 1, 0, static_cast<double>(view.height), 0, -1};
    if (hasGeoTransform) std::copy(geoTransform, geoTransform + 6, gt);
    // All four corners are needed because rotation moves the extremes. With terms 0, 1, 1, 0, 1,
    // -1 and 2 x 2 pixels, x runs from 0 to 4 and y from -2 to 2.
    const double xs[4] = {gt[0], gt[0] + gt[1] * view.width, gt[0] + gt[2] * view.height,
                          gt[0] + gt[1] * view.width + gt[2] * view.height};
    const double ys[4] = {gt[3], gt[3] + gt[4] * view.width, gt[3] + gt[5] * view.height,
                          gt[3] + gt[4] * view.width + gt[5] * view.height};
    view.xmin = *std::min_element(xs, xs + 4);
    view.xmax = *std::max_element(xs, xs + 4);
    view.ymin = *std::min_element(ys, ys + 4);
    view.ymax = *std::max_element(ys, ys + 4);
}

}  // namespace

// The view that shows the raster unaltered, taken from its record without opening the file. A
// local reference system counts as none, as nothing can be transformed to or from it.
RasterViewState NativeViewState(const RasterMetadata& dataset, const std::vector<int>& bands) {
    RasterViewState view;
    if (dataset.reference && !dataset.reference->IsLocal()) view.reference = dataset.reference;
    view.width = dataset.width;
    view.height = dataset.height;
    PutNativeExtent(dataset.hasGeoTransform, dataset.geoTransform.data(), view);
    bool everyBand = !bands.empty();
    std::vector<double> noData;
    for (int number : bands) {
        const BandMetadata* band = dataset.Band(number);
        if (band == nullptr || !band->hasNoData) everyBand = false;
        noData.push_back(band ? band->noData : 0);
    }
    // No-data is all or nothing: if one listed band lacks a value, the view has none, and the
    // zeros put in for missing bands are dropped.
    if (everyBand) view.noData = std::move(noData);
    return view;
}

// The same rules for an open dataset. RealiseView uses it on its base, which may be an expanded
// dataset that has no record.
RasterViewState NativeViewState(GDALDataset& dataset, const std::vector<int>& bands) {
    RasterViewState view;
    if (const OGRSpatialReference* reference = dataset.GetSpatialRef();
        reference != nullptr && !reference->IsEmpty() && !reference->IsLocal())
        view.reference = std::make_shared<const SharedReference>(*reference);
    view.width = dataset.GetRasterXSize();
    view.height = dataset.GetRasterYSize();
    double gt[6] = {0, 1, 0, 0, 0, 1};
    PutNativeExtent(dataset.GetGeoTransform(gt) == CE_None, gt, view);
    bool everyBand = !bands.empty();
    std::vector<double> noData;
    for (int number : bands) {
        GDALRasterBand* band =
            number <= dataset.GetRasterCount() ? dataset.GetRasterBand(number) : nullptr;
        int has = FALSE;
        double value = band ? band->GetNoDataValue(&has) : 0;
        if (!has) everyBand = false;
        noData.push_back(value);
    }
    if (everyBand) view.noData = std::move(noData);
    return view;
}

// Lets GDAL propose extent and size for the raster in another reference system, which must not be
// null. The view is written only on success, and its resampling and no-data stay as they were.
bool SuggestedWarpView(GDALDataset& dataset, std::shared_ptr<const SharedReference> reference,
                       RasterViewState& view) {
    GdalErrorCapture capture;
    const std::string& wkt = reference->Wkt();
    CPLStringList options;
    options.SetNameValue("DST_SRS", wkt.c_str());
    void* transformer =
        GDALCreateGenImgProjTransformer2(GDALDataset::ToHandle(&dataset), nullptr, options.List());
    if (transformer == nullptr) {
        LogHostFailure("raster warp transformer", capture.LastError());
        return false;
    }
    double gt[6];
    double extent[4];
    int columns = 0, rows = 0;
    CPLErr err = GDALSuggestedWarpOutput2(GDALDataset::ToHandle(&dataset), GDALGenImgProjTransform,
                                          transformer, gt, &columns, &rows, extent, 0);
    // Released before the result is tested, so failure does not leak it.
    GDALDestroyGenImgProjTransformer(transformer);
    if (err != CE_None || columns < 1 || rows < 1) {
        LogHostFailure("raster warp output", capture.LastError());
        return false;
    }
    // Moved only now, because wkt refers into the reference.
    view.reference = std::move(reference);
    view.xmin = extent[0];
    view.ymin = extent[1];
    view.xmax = extent[2];
    view.ymax = extent[3];
    view.width = columns;
    view.height = rows;
    return true;
}

// Sets the view's no-data values on the top of the chain (a virtual dataset of ours).
static bool ApplyNoData(GDALDataset* source, const RasterViewState& view, ViewChain& chain);

bool RealiseView(GDALDataset& sourceDataset, bool expandRgb, const std::vector<int>& bands,
                 const RasterViewState& view, ViewChain& chain) {
    GDALDataset* source = &sourceDataset;
    // If no step is needed, the source itself stays on top.
    chain.SetTop(source);
    // Written as negated comparisons so that NaN bounds are refused too.
    if (view.width < 1 || view.height < 1 || !(view.xmax > view.xmin) || !(view.ymax > view.ymin)) {
        LogHostFailure("raster view", "empty extent or size");
        return false;
    }
    if (expandRgb) {
        CPLStringList arguments;
        for (const char* a : {"-of", "VRT", "-expand", "rgb"}) arguments.AddString(a);
        if (!Translate(source, arguments, chain)) return false;
    }
    // Palette expansion turns one band into red, green and blue, so band numbers and native state
    // refer to the expanded dataset from here on.
    GDALDataset* base = chain.Top();
    for (int band : bands)
        if (band < 1 || band > base->GetRasterCount()) {
            LogHostFailure("raster view", "band " + std::to_string(band) + " out of range");
            return false;
        }
    const RasterViewState native = NativeViewState(*base, bands);
    const bool allBands = IsAllBands(bands, base->GetRasterCount());
    // Coordinates without a reference system cannot be transformed, so the view's system is simply
    // attached to them.
    const bool assignReference = view.reference && !native.reference;
    // Rotation forces a warp even when the reference systems agree. A view without a reference
    // does not ask for a reprojection.
    const bool warp =
        (view.reference && native.reference && !SameReference(view.reference, native.reference)) ||
        IsRotated(*base);
    // Exact comparison is enough for a view left as NativeViewState made it; the slightest change
    // counts as a new window.
    const bool sameGeometry = view.xmin == native.xmin && view.ymin == native.ymin &&
                              view.xmax == native.xmax && view.ymax == native.ymax &&
                              view.width == native.width && view.height == native.height;

    if (warp) {
        chain.SetResamples(true);
        // The warp arguments below name no bands, so the selection must already be made by a
        // dataset underneath.
        if (!allBands) {
            CPLStringList arguments;
            for (const char* a : {"-of", "VRT"}) arguments.AddString(a);
            AddBands(arguments, bands);
            if (!Translate(chain.Top(), arguments, chain)) return false;
        }
        CPLStringList arguments;
        for (const char* a : {"-of", "VRT"}) arguments.AddString(a);
        if (view.reference) {
            const std::string& wkt = view.reference->Wkt();
            // A source without a reference system is given the view's.
            if (assignReference) {
                arguments.AddString("-s_srs");
                arguments.AddString(wkt.c_str());
            }
            arguments.AddString("-t_srs");
            arguments.AddString(wkt.c_str());
        }
        // GDAL expects xmin, ymin, xmax, ymax here. Extent and size together fix the output grid,
        // so the warper does not choose its own.
        arguments.AddString("-te");
        for (double v : {view.xmin, view.ymin, view.xmax, view.ymax})
            arguments.AddString(Number(v).c_str());
        arguments.AddString("-ts");
        arguments.AddString(std::to_string(view.width).c_str());
        arguments.AddString(std::to_string(view.height).c_str());
        arguments.AddString("-r");
        arguments.AddString(ResamplingName(view.resampling));
        if (!Warp(chain.Top(), arguments, chain)) return false;
    } else if (!sameGeometry || !allBands || assignReference) {
        // The window in source pixels (fractions allowed).
        const double cellX = (native.xmax - native.xmin) / native.width;
        const double cellY = (native.ymax - native.ymin) / native.height;
        // Rows count down from the top, so the y offset is measured from ymax. With cells of 10 on
        // x 0 to 1000 and y 0 to 500, a view of x 200 to 600 and y 100 to 300 gives the window 20,
        // 20, 40, 20.
        const double window[4] = {(view.xmin - native.xmin) / cellX,
                                  (native.ymax - view.ymax) / cellY,
                                  (view.xmax - view.xmin) / cellX, (view.ymax - view.ymin) / cellY};
        // A window on whole pixels at its own size only copies cells. The window above resamples
        // at 20 x 10 but not at 40 x 20.
        chain.SetResamples(!sameGeometry && !(window[0] == std::floor(window[0]) &&
                                              window[1] == std::floor(window[1]) &&
                                              window[2] == view.width && window[3] == view.height));
        GDALDatasetUniquePtr direct;
        // TranslateToVrt copies the source's reference system and cannot attach another, so that
        // case goes to the translation.
        if (!assignReference) {
            GdalErrorCapture capture;
            direct = TranslateToVrt(*chain.Top(), bands, sameGeometry ? nullptr : window,
                                    view.width, view.height,
                                    sameGeometry ? nullptr : ResamplingName(view.resampling));
        }
        if (direct) {
            chain.Push(std::move(direct));
            return ApplyNoData(source, view, chain);
        }
        // Nothing was pushed by the declined attempt, so this starts from the same top.
        CPLStringList arguments;
        for (const char* a : {"-of", "VRT"}) arguments.AddString(a);
        AddBands(arguments, bands);
        if (!sameGeometry) {
            // The window, then the output size.
            arguments.AddString("-srcwin");
            for (double v : window) arguments.AddString(Number(v).c_str());
            arguments.AddString("-outsize");
            arguments.AddString(std::to_string(view.width).c_str());
            arguments.AddString(std::to_string(view.height).c_str());
            arguments.AddString("-r");
            arguments.AddString(ResamplingName(view.resampling));
        }
        if (assignReference) {
            // Labels the output with the view's system without moving any coordinates.
            arguments.AddString("-a_srs");
            arguments.AddString(view.reference->Wkt().c_str());
        }
        if (!Translate(chain.Top(), arguments, chain)) return false;
    }

    return ApplyNoData(source, view, chain);
}

// Compares the top's values with the view's and changes them only if they differ. Runs last
// because the earlier steps bring along no-data values from below.
static bool ApplyNoData(GDALDataset* source, const RasterViewState& view, ViewChain& chain) {
    // No-data values of the view go on a virtual dataset of ours, never on the source.
    std::vector<double> current;
    GDALDataset* top = chain.Top();
    bool everyBand = true;
    for (int i = 1; i <= top->GetRasterCount(); ++i) {
        int has = FALSE;
        current.push_back(top->GetRasterBand(i)->GetNoDataValue(&has));
        if (!has) everyBand = false;
    }
    // The same all-or-nothing rule as in NativeViewState, so that like is compared with like. A
    // dataset where only some bands have a value therefore matches a view without no-data and
    // keeps those values.
    if (!everyBand) current.clear();
    if (current != view.noData) {
        // With no dataset of ours on top yet, a plain VRT is put over the source to carry the
        // values.
        if (top == source) {
            CPLStringList arguments;
            for (const char* a : {"-of", "VRT"}) arguments.AddString(a);
            if (!Translate(top, arguments, chain)) return false;
            top = chain.Top();
        }
        for (int i = 1; i <= top->GetRasterCount(); ++i) {
            GDALRasterBand* band = top->GetRasterBand(i);
            // An empty list removes the values. A list shorter than the band count repeats its
            // last value: 0, 255 on four bands gives 0, 255, 255, 255.
            if (view.noData.empty())
                band->DeleteNoDataValue();
            else
                band->SetNoDataValue(view.noData[std::min<size_t>(i - 1, view.noData.size() - 1)]);
        }
    }
    return true;
}
