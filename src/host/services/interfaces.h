#pragma once
// Interfaces of the host's service objects: the server object helper and server object, the
// output-directory configurations, the request environment, and the map and geodata services
// that the catalog walk queries.

#include "host/com/com.h"
#include "host/core/interfaces.h"

struct IRaster;
struct ISpatialReference;
struct IWorkspace;

struct IServerObject : IUnknown {
    static constexpr GUID Iid = {0x4CB39548, 0x9B1A, 0x47E0, {0x99, 0x3D, 0xB0, 0x01, 0xFF, 0x55, 0x47, 0xFF}};
    virtual HRESULT get_ConfigurationName(BSTR* name) = 0;
    virtual HRESULT get_TypeName(BSTR* name) = 0;
};

struct IServerObjectHelper : IUnknown {
    static constexpr GUID Iid = {0xE985C3B1, 0xCAE0, 0x457E, {0x92, 0xF6, 0x04, 0xFF, 0xAF, 0xC0, 0x90, 0x28}};
    virtual HRESULT get_ServerObject(IServerObject** serverObject) = 0;
};

// The service a server object belongs to. The host gives every server object of one service
// the same key object, so that the extension instances of a service can share what they build
// from its data, and never with another service. A server object without a key shares nothing.
struct IServiceIdentity : IUnknown {
    static constexpr GUID Iid = {0x5E0C8A17, 0x3F62, 0x4B9D, {0xA4, 0x7B, 0x19, 0xD3, 0x6E, 0x02, 0xC8, 0x5F}};
    // S_FALSE and null when the server object has no key.
    virtual HRESULT get_ServiceKey(IUnknown** key) = 0;
    virtual HRESULT putref_ServiceKey(IUnknown* key) = 0;
};

// The three configuration interfaces a service object may offer, asked in this order at
// activation; each gives the physical and the virtual output directory.
struct IOutputDirectories : IUnknown {
    virtual HRESULT get_PhysicalOutputDirectory(BSTR* path) = 0;
    virtual HRESULT get_VirtualOutputDirectory(BSTR* url) = 0;
};
// Image-service style configuration (turns the EO profile off).
struct IImageServiceOutputConfig : IOutputDirectories {
    static constexpr GUID Iid = {0xCDBACE45, 0xDBD8, 0x4549, {0x9F, 0x05, 0xE4, 0x57, 0xCC, 0xA9, 0xE2, 0xAE}};
};
// Map and geodata service configuration (keeps the configured EO profile).
struct IServiceOutputConfig : IOutputDirectories {
    static constexpr GUID Iid = {0x2A80D351, 0x8323, 0x4CF6, {0x84, 0x51, 0x47, 0x4F, 0xD0, 0x66, 0x74, 0xDE}};
};
// Older service configuration (turns the EO profile off).
struct ILegacyServiceOutputConfig : IOutputDirectories {
    static constexpr GUID Iid = {0xC6F65345, 0x4A5A, 0x4922, {0x8C, 0x59, 0x78, 0xF2, 0xDE, 0xA2, 0xCE, 0xD3}};
};

// The environment of the request being answered ("RequestContextURL" among its properties).
struct IServerEnvironment : IUnknown {
    static constexpr GUID Iid = {0x04B8165E, 0x9872, 0x4AA9, {0xA3, 0xF8, 0xBB, 0x84, 0x35, 0xB8, 0x38, 0xD6}};
    virtual HRESULT get_Properties(IPropertySet** properties) = 0;
};

// Geodata service.
struct IGeoDataServer : IUnknown {
    static constexpr GUID Iid = {0x6BEBA14E, 0xA106, 0x4F93, {0x9D, 0xFE, 0x30, 0xD7, 0x37, 0x18, 0x36, 0x80}};
    virtual HRESULT get_Workspace(IWorkspace** workspace) = 0;
};

// Map service.
struct IMapLayerInfo : IUnknown {
    static constexpr GUID Iid = {0x4E6A2323, 0xCADC, 0x4E69, {0x86, 0xDE, 0x49, 0x37, 0xBA, 0x09, 0x02, 0x5E}};
    virtual HRESULT get_ID(LONG* id) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Description(BSTR* description) = 0;
    // "Raster Layer", "Group Layer", "Mosaic Layer", "Feature Layer", ...
    virtual HRESULT get_Type(BSTR* type) = 0;
    virtual HRESULT get_SubLayers(ILongList** ids) = 0;
};

struct IMapLayerInfos : IUnknown {
    static constexpr GUID Iid = {0xE3B228DA, 0xC4BD, 0x400B, {0x9F, 0x81, 0x56, 0xC3, 0x5C, 0x8A, 0x2C, 0xCD}};
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Element(LONG index, IMapLayerInfo** info) = 0;
};

struct IMapServerInfo : IUnknown {
    static constexpr GUID Iid = {0xD062E90B, 0x2820, 0x4FFE, {0x8C, 0xE6, 0x5D, 0xA7, 0x67, 0x43, 0x90, 0xC8}};
    virtual HRESULT get_MapLayerInfos(IMapLayerInfos** infos) = 0;
};

struct ILayer : IUnknown {
    static constexpr GUID Iid = {0x439E344A, 0x6187, 0x4ACA, {0xA2, 0x55, 0x73, 0x48, 0x77, 0x53, 0x33, 0xBF}};
    virtual HRESULT get_Name(BSTR* name) = 0;
};

struct ICompositeLayer : IUnknown {
    static constexpr GUID Iid = {0x14057EAB, 0x21A2, 0x4BC4, {0xBC, 0x5D, 0xC6, 0xC7, 0x77, 0x86, 0x9D, 0xE4}};
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_Layer(LONG index, ILayer** layer) = 0;
};

struct IRasterLayer : IUnknown {
    static constexpr GUID Iid = {0x4D7073CC, 0x0930, 0x4111, {0xBF, 0x3D, 0xD5, 0x5D, 0x1B, 0x35, 0x3B, 0xB5}};
    virtual HRESULT get_Raster(IRaster** raster) = 0;
};

struct ILayerGeneralProperties : IUnknown {
    static constexpr GUID Iid = {0x44F3A20E, 0x7E58, 0x40F0, {0xB3, 0x17, 0x25, 0x10, 0x86, 0x2B, 0x6E, 0xEE}};
    virtual HRESULT get_LayerDescription(BSTR* description) = 0;
};

// Layer enumerator: Next gives S_FALSE and a null layer at the end.
struct IEnumLayer : IUnknown {
    static constexpr GUID Iid = {0x39080C09, 0x47F6, 0x49E2, {0xB3, 0xC1, 0x1E, 0xBC, 0xA2, 0x6B, 0x6C, 0x32}};
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next(ILayer** layer) = 0;
};

// The layer kind asked for by the catalog walk: every layer the map holds at top level.
constexpr GUID GUID_LayerKindAll = {0x66BB5C4E, 0x4792, 0x4C7B, {0x9B, 0x56, 0xD5, 0x8E, 0x0E, 0x6F, 0x6A, 0x62}};

struct IMap : IUnknown {
    static constexpr GUID Iid = {0x2A3A3618, 0x543B, 0x430E, {0xB2, 0x03, 0x74, 0xAA, 0x02, 0xF6, 0xA6, 0xB3}};
    virtual HRESULT get_Description(BSTR* description) = 0;
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) = 0;
    virtual HRESULT get_Layers(REFGUID layerKind, VARIANT_BOOL recursive, IEnumLayer** layers) = 0;
};

struct IMapServer : IUnknown {
    static constexpr GUID Iid = {0xEC8AD2B0, 0x1572, 0x4D04, {0xA3, 0x00, 0x25, 0x81, 0xBF, 0x7E, 0xCA, 0xD2}};
    virtual HRESULT get_DefaultMapName(BSTR* name) = 0;
    virtual HRESULT GetServerInfo(BSTR mapName, IMapServerInfo** info) = 0;
};

struct IMapServerObjects : IUnknown {
    static constexpr GUID Iid = {0x183C202C, 0xCBCC, 0x4848, {0xAB, 0x0A, 0x38, 0x68, 0xAE, 0x4F, 0xA9, 0xC5}};
    virtual HRESULT get_Map(BSTR mapName, IMap** map) = 0;
};

struct IMapServerDataAccess : IUnknown {
    static constexpr GUID Iid = {0xD3B62FD2, 0x7B95, 0x4B2A, {0x85, 0x80, 0x78, 0xD6, 0xCD, 0x54, 0x64, 0x96}};
    // The layer's data object; a raster layer's answers IRaster.
    virtual HRESULT GetDataSource(BSTR mapName, LONG layerId, IUnknown** data) = 0;
};

// Image service: the server object of an image service answers IImageServer.
struct IImageServer : IUnknown {
    static constexpr GUID Iid = {0xCC7E5E97, 0xBFDF, 0x4E6F, {0x9C, 0x68, 0xBB, 0x69, 0xFF, 0x9E, 0xD1, 0xCB}};
};

// Properties of an image service.
struct IImageServiceProperties : IUnknown {
    static constexpr GUID Iid = {0xE13BF499, 0xF3C8, 0x4178, {0x92, 0xA6, 0xAE, 0x9D, 0x61, 0x76, 0x40, 0x4C}};
    // VARIANT_TRUE when the service's data may change between activations, so the extension
    // reads its output directories and builds its catalog anew at every activation.
    virtual HRESULT get_RefreshPerActivation(VARIANT_BOOL* refresh) = 0;
};

struct ITimeExtent;

// The service information of an image service with its extended part: the time description.
struct IImageServiceInfo : IUnknown {
    static constexpr GUID Iid = {0x461EB527, 0xBDE3, 0x4CE6, {0xB1, 0x0E, 0x22, 0x3A, 0x4C, 0x28, 0xA9, 0x23}};
    // VARIANT_TRUE when the service's data carries time.
    virtual HRESULT get_HasTime(VARIANT_BOOL* hasTime) = 0;
    // S_OK with null when the service has no time extent.
    virtual HRESULT get_TimeExtent(ITimeExtent** extent) = 0;
    // The regular step between times, in the interval unit.
    virtual HRESULT get_TimeInterval(double* interval) = 0;
    // 2 seconds, 3 minutes, 4 hours, 5 days, 6 weeks, 7 months, 8 years; below 1 when the step
    // follows from the time value format.
    virtual HRESULT get_TimeIntervalUnits(LONG* units) = 0;
    // The pattern the service's time values are written in ("YYYYMMDD", ...).
    virtual HRESULT get_TimeValueFormat(BSTR* pattern) = 0;
};

// Offered by the server object of an image service beside IImageServer.
struct IImageServiceInfoSource : IUnknown {
    static constexpr GUID Iid = {0xD6821E18, 0x9DB2, 0x465F, {0x9D, 0x2A, 0x3D, 0x90, 0x0E, 0x33, 0x6E, 0x79}};
    virtual HRESULT GetServiceInfo(IImageServiceInfo** info) = 0;
};
