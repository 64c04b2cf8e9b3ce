#pragma once
// Rasters of the host's raster model. A raster is a view of a raster dataset: its bands, extent,
// size, reference system and resampling method say what an export or a pixel read produces.
// Changing them never changes the dataset.

#include "host/com/com.h"
#include "host/core/interfaces.h"

struct ISpatialReference;
struct IEnvelope;
struct IRasterDataset;

// Pixel-type codes.
enum RasterPixelType : LONG {
    PT_U1 = 0,
    PT_U2 = 1,
    PT_U4 = 2,
    PT_UCHAR = 3,
    PT_CHAR = 4,
    PT_USHORT = 5,
    PT_SHORT = 6,
    PT_ULONG = 7,
    PT_LONG = 8,
    PT_FLOAT = 9,
    PT_DOUBLE = 10,
    PT_COMPLEX = 11,
    PT_DCOMPLEX = 12,
    PT_UNKNOWN = -1,
};

// Resampling methods (the same numbers as the interpolation codes of a coverage request).
enum RasterResampling : LONG {
    RSP_NearestNeighbor = 0,
    RSP_BilinearInterpolation = 1,
    RSP_CubicConvolution = 2,
};

// The raster object itself; its views and data come through the interfaces below, which every
// raster answers (IMultidimensionalRaster only for multidimensional sources).
struct IRaster : IUnknown {
    static constexpr GUID Iid = {
        0xF5676100, 0x5BAC, 0x4C2B, {0x88, 0xB5, 0x0E, 0x32, 0x2B, 0x75, 0xE6, 0x9F}};
};

struct IRasterProps : IUnknown {
    static constexpr GUID Iid = {
        0xA1CC227A, 0xC50E, 0x4880, {0xB0, 0x6B, 0x27, 0x5E, 0x1A, 0x6D, 0x4C, 0x22}};
    // A new envelope carrying the raster's reference.
    virtual HRESULT get_Extent(IEnvelope** extent) = 0;
    virtual HRESULT put_Extent(IEnvelope* extent) = 0;
    virtual HRESULT get_Width(LONG* width) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Height(LONG* height) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    // Extent width / columns and extent height / rows.
    virtual HRESULT get_MeanCellSize(double* cellX, double* cellY) = 0;
    // S_FALSE and null when the raster has no reference system.
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) = 0;
    // A different system makes exports warp into it; on a raster without one it is assigned.
    virtual HRESULT put_SpatialReference(ISpatialReference* reference) = 0;
    // One of the RasterPixelType codes; PT_UNKNOWN for a type without a code.
    virtual HRESULT get_PixelType(LONG* pixelType) = 0;
    // VT_ARRAY | VT_R8 with one value per band, or VT_EMPTY when no band has a no-data value.
    virtual HRESULT get_NoDataValue(VARIANT* value) = 0;
    // A number (every band) or an array of numbers (one per band); VT_EMPTY clears.
    virtual HRESULT put_NoDataValue(VARIANT value) = 0;
    virtual HRESULT get_ResamplingMethod(LONG* method) = 0;
    virtual HRESULT put_ResamplingMethod(LONG method) = 0;
};

struct IRasterStatistics : IUnknown {
    static constexpr GUID Iid = {
        0x77F6C5D7, 0xD461, 0x43B3, {0xA2, 0x39, 0x02, 0x21, 0xB3, 0xA0, 0x99, 0x60}};
    virtual HRESULT get_Minimum(double* value) = 0;
    virtual HRESULT get_Maximum(double* value) = 0;
    virtual HRESULT get_Mean(double* value) = 0;
    virtual HRESULT get_StandardDeviation(double* value) = 0;
};

struct IRasterColormap : IUnknown {
    static constexpr GUID Iid = {
        0xA5ECE1FF, 0xE605, 0x4078, {0x91, 0x62, 0xA9, 0xDA, 0x4A, 0x87, 0xF4, 0xEC}};
    virtual HRESULT get_Count(LONG* count) = 0;
    // Entry index as 0..255 components.
    virtual HRESULT get_Color(LONG index, LONG* red, LONG* green, LONG* blue, LONG* alpha) = 0;
};

struct IRasterBand : IUnknown {
    static constexpr GUID Iid = {
        0x79A3D001, 0x97B8, 0x49FA, {0xA7, 0x10, 0x5B, 0x6E, 0x5F, 0x28, 0xCE, 0x49}};
    // The band description, or "Band_%d" with the 1-based band number when it has none.
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT HasStatistics(VARIANT_BOOL* has) = 0;
    // Statistics stored with the dataset (never computed on the fly); S_FALSE and null if none.
    virtual HRESULT get_Statistics(IRasterStatistics** statistics) = 0;
    virtual HRESULT HasColormap(VARIANT_BOOL* has) = 0;
    // S_FALSE and null when the band has no colormap.
    virtual HRESULT get_Colormap(IRasterColormap** colormap) = 0;
};

struct IRasterBandCollection : IUnknown {
    static constexpr GUID Iid = {
        0x10BCDB14, 0xAAEF, 0x4F69, {0x9F, 0xC3, 0x27, 0xF3, 0xE7, 0x96, 0x66, 0x8F}};
    virtual HRESULT get_Count(LONG* count) = 0;
    // Zero-based index; E_INVALIDARG outside 0..count-1.
    virtual HRESULT Item(LONG index, IRasterBand** band) = 0;
    // Appends a band of a raster over the same dataset object (the one IRasterDatasetAccess
    // gives); E_INVALIDARG for another dataset's band. An empty raster also takes the bands of
    // an RGB expansion of that dataset, but one raster never mixes them with the dataset's own.
    virtual HRESULT AppendBand(IRasterBand* band) = 0;
};

// Raster to dataset: the dataset behind the raster (S_FALSE and null when there is none).
struct IRasterDatasetAccess : IUnknown {
    static constexpr GUID Iid = {
        0xA2A4241E, 0xAF2B, 0x46D8, {0xAE, 0xE5, 0xE9, 0x05, 0xF3, 0x03, 0x1E, 0x86}};
    virtual HRESULT get_RasterDataset(IRasterDataset** dataset) = 0;
};

// Raster without a dataset: an equivalent raster object.
struct IRasterSourceAccess : IUnknown {
    static constexpr GUID Iid = {
        0x1374BDA6, 0x64D5, 0x4A29, {0x9D, 0x22, 0xCE, 0xF8, 0x75, 0x61, 0x89, 0x67}};
    virtual HRESULT get_Source(IRaster** source) = 0;
};

// Answered only by rasters over multidimensional sources (netCDF).
struct IMultidimensionalRaster : IUnknown {
    static constexpr GUID Iid = {
        0x967C0BC5, 0x9E23, 0x4F84, {0xAC, 0x2E, 0x0E, 0x2B, 0xED, 0x53, 0x66, 0x60}};
    virtual HRESULT get_VariableCount(LONG* count) = 0;
};

// A coverage source that takes a multidimensional or time selection directly (image-service
// sources); the selection applies to every later read or export of the source until it is
// replaced or taken off (null).
struct IDimensionFilterTarget : IUnknown {
    static constexpr GUID Iid = {0x6E0C5B3A, 0x2F4D, 0x4B8E, {0x9A, 0x61, 0x3D, 0x7C, 0x52, 0x1E, 0x88, 0x04}};
    virtual HRESULT put_DimensionFilter(IUnknown* selection) = 0;
};

// Transformations chosen between two reference systems for an area; attached to a raster so
// its warp uses them.
struct IGeoTransformations : IUnknown {
    static constexpr GUID Iid = {
        0xE5A6FDAF, 0x62B5, 0x4499, {0x89, 0xEE, 0x1E, 0x35, 0x15, 0x0E, 0x7B, 0x9F}};
    virtual HRESULT get_Count(LONG* count) = 0;
};

// A raster answering a request of its own: a new raster over the same dataset and bands with
// the same view, so that changing the copy's view leaves the raster (which other requests may
// be reading at the same time) as it is.
struct IRasterCopy : IUnknown {
    static constexpr GUID Iid = {
        0x7B3E9F21, 0x5D48, 0x4A6C, {0x9E, 0x17, 0xC2, 0x84, 0x3F, 0xA0, 0x6B, 0xD5}};
    virtual HRESULT CopyRaster(IRaster** copy) = 0;
};

struct IRaster2 : IUnknown {
    static constexpr GUID Iid = {
        0x3C4A3BBF, 0x0F22, 0x4AEB, {0xA4, 0x1E, 0xC2, 0xFE, 0x5B, 0x17, 0x77, 0x77}};
    virtual HRESULT putref_GeoTransformations(IGeoTransformations* transformations) = 0;
};

// Lookup of the transformations between two systems over an area (CLSID_GeoTransformationLookup).
// S_FALSE and null when the reference systems need none beyond what the warp finds itself.
struct IGeoTransformationLookup : IUnknown {
    static constexpr GUID Iid = {
        0x4AA0D390, 0xECBB, 0x42F1, {0x88, 0x81, 0x2F, 0x6A, 0x8F, 0xF1, 0x37, 0xB5}};
    virtual HRESULT Find(ISpatialReference* from, ISpatialReference* to, IEnvelope* area,
                         IGeoTransformations** transformations) = 0;
};

// Property set over a metadata document, queried by element path ("idinfo/descript/abstract").
struct IXmlPropertySet : IUnknown {
    static constexpr GUID Iid = {
        0x4F649E31, 0xE9D5, 0x48C1, {0x86, 0xA2, 0x4F, 0x4A, 0x78, 0x5F, 0x9E, 0x96}};
    // VT_ARRAY | VT_BSTR with the text of every element at path, in document order; an empty
    // array when there is none.
    virtual HRESULT GetPropertyByPath(BSTR path, VARIANT* values) = 0;
};

struct IMetadata : IUnknown {
    static constexpr GUID Iid = {
        0x5B1A4D61, 0x5C95, 0x4AF5, {0xB0, 0xBD, 0x19, 0x93, 0xBB, 0x50, 0xCC, 0xBB}};
    // The dataset's metadata; an empty set when the dataset has no metadata document.
    virtual HRESULT get_Metadata(IXmlPropertySet** metadata) = 0;
};

struct IRasterDataset : IUnknown {
    static constexpr GUID Iid = {
        0xECC745CD, 0x46D1, 0x4093, {0x98, 0xED, 0x25, 0xE4, 0x3B, 0x2F, 0xEA, 0x79}};
    // S_FALSE and null when the dataset has no reference system.
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) = 0;
    virtual HRESULT get_Format(BSTR* driverName) = 0;
    // Raster with all bands, native size and reference system (as CreateFullRaster).
    virtual HRESULT CreateDefaultRaster(IRaster** raster) = 0;
    virtual HRESULT get_IsFileBased(VARIANT_BOOL* fileBased) = 0;
    virtual HRESULT get_FileName(BSTR* path) = 0;
};

struct IRasterDataset2 : IRasterDataset {
    static constexpr GUID Iid = {
        0x34D45BE9, 0x7920, 0x4972, {0xAF, 0x85, 0xEC, 0x95, 0x3C, 0xC4, 0xF4, 0x8D}};
    using Parent = IRasterDataset;
    // A new raster over the whole dataset at full resolution. It reads through a GDAL handle of
    // its own; its IRasterDatasetAccess gives the dataset object behind that handle.
    virtual HRESULT CreateFullRaster(IRaster** raster) = 0;
    // A new raster with no bands; bands are added with IRasterBandCollection::AppendBand.
    virtual HRESULT CreateEmptyRaster(IRaster** raster) = 0;
};

// Georeferencing of a dataset the host made itself (a pixel array); never of a source file.
struct IRasterGeoreference : IUnknown {
    static constexpr GUID Iid = {
        0xF81B2F57, 0x6308, 0x4334, {0x8B, 0x1A, 0xD5, 0x08, 0x1A, 0x5B, 0xFE, 0x4F}};
    // Sets the dataset's extent (north up) and reference system from the envelope.
    virtual HRESULT PutGeoreference(IEnvelope* extent) = 0;
};

// Raster opener (CLSID_RasterOpener).
struct IRasterOpener : IUnknown {
    static constexpr GUID Iid = {
        0xD8158193, 0x7E2A, 0x4242, {0x8A, 0x34, 0xAD, 0xA3, 0x7C, 0x0F, 0x1D, 0xD7}};
    // A GDAL configuration option for this thread only.
    virtual HRESULT SetConfigOption(BSTR name, BSTR value) = 0;
    // Opens a raster dataset from a path or a GDAL dataset name. "MEM:::" names are refused
    // (E_INVALIDARG): pixel arrays come through OpenPixelArray.
    virtual HRESULT Open(BSTR datasetName, IRasterDataset** dataset) = 0;
    // Wraps a pixel array described by a "MEM:::DATAPOINTER=..." name (see mem_dataset_name.h).
    // The name's DATAPOINTER must be the array's data address and the array must hold
    // PIXELS x LINES x BANDS samples of DATATYPE; the opener takes ownership of the array, which
    // then lives as long as the dataset. On failure the array is destroyed too.
    virtual HRESULT OpenPixelArray(BSTR memDatasetName, SAFEARRAY* pixels,
                                   IRasterDataset** dataset) = 0;
};

// Colormap to RGB (CLSID_ColormapToRgb): a three-band raster of the colours of a single-band
// colormapped dataset. S_FALSE and null when the dataset has no colormap.
struct IColormapToRgb : IUnknown {
    static constexpr GUID Iid = {
        0x5896EDEE, 0xF72D, 0x4037, {0x9F, 0x91, 0x68, 0x01, 0x9B, 0x88, 0x74, 0x3E}};
    virtual HRESULT Convert(IRasterDataset* dataset, IRaster** rgb) = 0;
};

// What the writer behind a file extension stores without loss (CLSID_RasterFormatInfo).
struct IRasterFormatInfo : IUnknown {
    static constexpr GUID Iid = {
        0x0F0B9767, 0xEAD0, 0x461F, {0x84, 0x3A, 0xB0, 0x57, 0xC1, 0x2F, 0x5F, 0x3C}};
    // *result: -1 unsupported, otherwise 0 (supported). The extension compares without case:
    // "TIF", "HDF", "JPG", "JP2", "PNG", "NC".
    virtual HRESULT IsSupported(BSTR extension, LONG pixelType, LONG bandCount,
                                VARIANT_BOOL hasColormap, LONG* result) = 0;
};
