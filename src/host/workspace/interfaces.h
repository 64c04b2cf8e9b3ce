#pragma once
// Workspaces: a folder of datasets, enumerated by dataset type.

#include "host/com/com.h"

// Dataset-type codes of the enumeration.
enum DatasetType : LONG {
    DT_RasterFile = 12,        // a single raster file
    DT_MosaicDefinition = 29,  // a mosaic definition (a GDAL VRT file)
};

struct IWorkspace;

struct IDataset : IUnknown {
    static constexpr GUID Iid = {
        0xDB30292C, 0x732E, 0x49AD, {0xB6, 0xF7, 0xC7, 0x38, 0xE1, 0x16, 0x95, 0x5A}};
    // The file name with its extension ("dem.tif").
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Type(LONG* type) = 0;
    virtual HRESULT get_Workspace(IWorkspace** workspace) = 0;
};

// Dataset enumerator: Next gives S_FALSE and null at the end.
struct IEnumDataset : IUnknown {
    static constexpr GUID Iid = {
        0x0250DC59, 0x33E7, 0x48F7, {0xAA, 0x72, 0x12, 0xD5, 0xB1, 0x9A, 0xBA, 0xD7}};
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(IDataset** dataset) = 0;
};

struct IWorkspace : IUnknown {
    static constexpr GUID Iid = {
        0xD20EFC6B, 0xEA10, 0x4D0E, {0xBE, 0x8C, 0x77, 0x55, 0x48, 0x7F, 0x7C, 0x37}};
    // The folder path.
    virtual HRESULT get_PathName(BSTR* path) = 0;
    // The datasets of one type (DT_RasterFile or DT_MosaicDefinition), in name order. Each
    // dataset also answers IRasterDataset2 and IMetadata.
    virtual HRESULT get_Datasets(LONG datasetType, IEnumDataset** datasets) = 0;
};

// File-workspace factory (CLSID_FileWorkspaceFactory).
struct IWorkspaceFactory : IUnknown {
    static constexpr GUID Iid = {
        0xE6091F17, 0x3B8C, 0x4598, {0x9F, 0x11, 0xF2, 0x05, 0xF3, 0x9D, 0xC0, 0x86}};
    // E_INVALIDARG when path is not an existing folder.
    virtual HRESULT OpenFromFile(BSTR path, IWorkspace** workspace) = 0;
};
