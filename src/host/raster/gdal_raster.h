#pragma once
// The host's raster, band and raster-dataset objects over GDAL, as seen by the other host
// components (export, workspace, opener).

#include <memory>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/raster/dataset_handle.h"
#include "host/raster/interfaces.h"
#include "host/raster/raster_view.h"
#include "host/workspace/interfaces.h"

// The x/y box of a cube's answer, in the cube's own reference system.
struct CubeWindow {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Writes what a selection takes of a netCDF cube into a netCDF file: the multidimensional
// sources of image services carry one on their dataset.
struct ICubeWriter : IUnknown {
    static constexpr GUID Iid = {
        0x8F2B61D4, 0x3C7A, 0x4E19, {0xA5, 0x0D, 0x6B, 0x93, 0x1E, 0x47, 0xC2, 0x5A}};
    // selection: a multidimensional definition, or null for the whole cube.
    virtual HRESULT WriteCube(IUnknown* selection, const CubeWindow& window, const std::string& path) = 0;
};

// What a dataset object knows about its place in a workspace (empty outside one), and the
// writer of the cube it stands for, if any.
struct DatasetEntry {
    std::u16string name;
    LONG type = 0;
    ComPtr<IWorkspace> workspace;
    ComPtr<ICubeWriter> cubeWriter;
};

// Private interface of the host's rasters.
struct IGdalRaster : IUnknown {
    static constexpr GUID Iid = {
        0x1D4C7E0B, 0x92A6, 0x4F1E, {0xB8, 0x55, 0x0C, 0x6E, 0x3A, 0x71, 0x5D, 0x28}};
    // Realises the current view; false (logged) when GDAL refuses it.
    virtual bool Realise(ViewChain& chain) = 0;
    virtual RasterViewState View() const = 0;
    virtual void SetView(const RasterViewState& view) = 0;
    // Writes the raster's cube (its dimension filter, over the view's window) to path; S_FALSE
    // with nothing written when the raster is no cube's.
    virtual HRESULT ExportCube(const std::string& path) = 0;
};

// Private interface of the host's bands: which dataset and band they stand for.
struct IGdalBand : IUnknown {
    static constexpr GUID Iid = {
        0x6A0F3B27, 0xE1C9, 0x4B8D, {0x97, 0x2E, 0x54, 0xD1, 0x08, 0xAF, 0x63, 0xC4}};
    virtual const DatasetHandle* Handle() const = 0;
    virtual bool Expanded() const = 0;
    virtual int Number() const = 0;  // 1-based
};

// Private interface of the host's raster datasets.
struct IGdalRasterDataset : IUnknown {
    static constexpr GUID Iid = {
        0x3B8E2D14, 0x6C0A, 0x4F57, {0xA1, 0x93, 0xE2, 0x4D, 0x7F, 0x06, 0xB5, 0x8C}};
    virtual std::shared_ptr<DatasetHandle> Handle() const = 0;
    // The writer of the cube the dataset stands for; null for other datasets.
    virtual ComPtr<ICubeWriter> CubeWriter() const = 0;
    // What the dataset knows of its place: a dataset object made with it and the same handle
    // is the same dataset.
    virtual const DatasetEntry& Entry() const = 0;
};

// A raster over the dataset object owner (whose handle is handle) with the given bands of the
// dataset or of its RGB expansion.
ComPtr<IRaster> MakeGdalRaster(IRasterDataset* owner, std::shared_ptr<DatasetHandle> handle,
                               bool expandRgb, std::vector<int> bands);

// A raster-dataset object over an opened handle.
ComPtr<IRasterDataset2> MakeGdalRasterDataset(std::shared_ptr<DatasetHandle> handle,
                                              DatasetEntry entry = {});

// The handle over a path or GDAL dataset name, described by the process's metadata store and
// shared by every caller while that description stands (no file stays open). "MEM:::" names are refused. A listed file (found in a folder) that no
// raster driver recognises gives S_FALSE and no log entry.
HRESULT OpenDatasetHandle(const std::string& name, std::shared_ptr<DatasetHandle>& handle,
                          bool listed = false);
