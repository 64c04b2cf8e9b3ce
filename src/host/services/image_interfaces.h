#pragma once
// Interfaces of an image service and of the objects an image request is made of.
//
// The server object of an image service answers IServerObject, IImageServiceOutputConfig,
// IServerEnvironment, IImageServer and IImageServiceProperties (interfaces.h), and beside them
// IImageServiceInfoSource (the service information), IImageServiceViews, IImageServiceData,
// IImageServiceItemCatalog, IImageServiceExport and IImageServiceTemplateProperties below, and
// ITimeAwareService (host/time/interfaces.h) for the times a request may ask for. One server object belongs to one
// extension instance: the view it selects is its own and no other instance sees it.

#include "host/com/com.h"
#include "host/core/interfaces.h"
#include "host/services/interfaces.h"

struct IEnvelope;
struct ISpatialReference;
struct IRaster;
struct IWorkspace;

// Data-type codes of the service information.
enum ImageServiceDataType : LONG {
    kImageDataGeneric = 0,
    kImageDataThematic = 1,
    kImageDataElevation = 2,
};

// The object IImageServiceInfoSource::GetServiceInfo gives answers IImageServiceDescription (the
// service information), IImageServiceExtendedInfo and IImageServiceInfo (its time part). It
// describes the service as it is at the call: after a view was selected, the view.
struct IImageServiceDescription : IUnknown {
    static constexpr GUID Iid = {
        0x6A761249, 0x1BEE, 0x4BBF, {0x83, 0x15, 0x27, 0xDF, 0x2B, 0xB9, 0xF7, 0xBC}};
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Description(BSTR* description) = 0;
    // The service's reference system; S_FALSE and null when it has none.
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) = 0;
    // A new envelope over the service's extent, carrying its reference system.
    virtual HRESULT get_Extent(IEnvelope** extent) = 0;
    // Cell width and height in units of the reference system (both positive).
    virtual HRESULT get_CellSize(double* cellX, double* cellY) = 0;
    virtual HRESULT get_BandCount(LONG* count) = 0;
    // A RasterPixelType code (host/raster/interfaces.h).
    virtual HRESULT get_PixelType(LONG* pixelType) = 0;
    // An ImageServiceDataType code.
    virtual HRESULT get_DataType(LONG* dataType) = 0;
    // VT_ARRAY | VT_R8 with one value per band, or VT_EMPTY when no band has a no-data value
    // (as IRasterProps gives it). Raw blocks carry the same values in their pixel type.
    virtual HRESULT get_NoDataValue(VARIANT* value) = 0;
};

struct IImageServiceExtendedInfo : IUnknown {
    static constexpr GUID Iid = {
        0x61A30B54, 0xB8A8, 0x4127, {0xB1, 0x62, 0xEC, 0x60, 0xE1, 0x34, 0xC2, 0xED}};
    // VARIANT_TRUE when every processing template is published as a coverage of its own.
    virtual HRESULT get_TemplateCoverages(VARIANT_BOOL* templateCoverages) = 0;
    // The names of the service's processing templates, in configuration order ("None" among
    // them when configured so).
    virtual HRESULT get_ProcessingTemplates(IStringList** names) = 0;
};

// A processing template named for an image request or a result query (CLSID_ProcessingTemplate).
struct IProcessingTemplate : IUnknown {
    static constexpr GUID Iid = {
        0xC0FEE30E, 0x0189, 0x4FD0, {0x89, 0x40, 0xA1, 0x0A, 0xFA, 0xDE, 0x23, 0x28}};
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
};

// A list of doubles (CLSID_DoubleList).
struct IDoubleList : IUnknown {
    static constexpr GUID Iid = {
        0x283E5E14, 0x91A1, 0x4590, {0x96, 0x39, 0xF9, 0xEA, 0x85, 0x45, 0x8F, 0xC3}};
    virtual HRESULT Add(double value) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // E_INVALIDARG out of range.
    virtual HRESULT get_Element(LONG index, double* value) = 0;
    virtual HRESULT RemoveAll() = 0;
};

// One selected slice of a dimension (CLSID_DimensionDefinition): the variable (may be empty),
// the dimension, and the values with their upper values, taken element by element.
struct IDimensionDefinition : IUnknown {
    static constexpr GUID Iid = {
        0x12D59444, 0x3BF4, 0x4AD6, {0x9A, 0x72, 0xFD, 0x0D, 0xCF, 0x98, 0x5C, 0xDA}};
    virtual HRESULT get_VariableName(BSTR* name) = 0;
    virtual HRESULT put_VariableName(BSTR name) = 0;
    virtual HRESULT get_DimensionName(BSTR* name) = 0;
    virtual HRESULT put_DimensionName(BSTR name) = 0;
    // S_OK with null while none was set.
    virtual HRESULT get_Values(IDoubleList** values) = 0;
    virtual HRESULT putref_Values(IDoubleList* values) = 0;
    virtual HRESULT get_UpperValues(IDoubleList** values) = 0;
    virtual HRESULT putref_UpperValues(IDoubleList* values) = 0;
};

// A multidimensional definition (CLSID_MultidimensionalDefinition): the dimension definitions of
// one selection, in the order they were added.
struct IMultidimensionalDefinition : IUnknown {
    static constexpr GUID Iid = {
        0x748A1428, 0x8A5A, 0x461D, {0xBC, 0x0F, 0x78, 0xA8, 0x21, 0xE5, 0x04, 0xA1}};
    virtual HRESULT Add(IDimensionDefinition* dimension) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // E_INVALIDARG out of range.
    virtual HRESULT get_Element(LONG index, IDimensionDefinition** dimension) = 0;
    virtual HRESULT RemoveAll() = 0;
};

// Mosaic method codes.
enum MosaicMethod : LONG {
    kMosaicMethodNone = 0,
    kMosaicMethodLockRaster = 5,  // only the images named by the images text
};

// How the images of a service are chosen and combined for a request (CLSID_MosaicRule).
struct IMosaicRule : IUnknown {
    static constexpr GUID Iid = {
        0x54A69B63, 0x2AFD, 0x4277, {0x97, 0xAD, 0x50, 0x2A, 0x4A, 0x73, 0x50, 0xCF}};
    virtual HRESULT get_Method(LONG* method) = 0;
    virtual HRESULT put_Method(LONG method) = 0;
    // The images the request names (the IMAGES parameter of a request).
    virtual HRESULT get_Images(BSTR* images) = 0;
    virtual HRESULT put_Images(BSTR images) = 0;
    // Empty while none was set.
    virtual HRESULT get_WhereClause(BSTR* where) = 0;
    virtual HRESULT put_WhereClause(BSTR where) = 0;
    // An IMultidimensionalDefinition; S_OK with null while none was set.
    virtual HRESULT get_MultidimensionalDefinition(IUnknown** definition) = 0;
    virtual HRESULT putref_MultidimensionalDefinition(IUnknown* definition) = 0;
};

// What an image export renders (CLSID_ImageRequest). Every property is kept as given; the
// service checks them when it renders.
struct IImageRequest : IUnknown {
    static constexpr GUID Iid = {
        0xF948C7AC, 0x2BE7, 0x4DF3, {0x91, 0xF8, 0x44, 0x0E, 0xEF, 0x4F, 0x34, 0xEE}};
    // Zero-based band indexes in output order; null (the default): every band.
    virtual HRESULT get_BandIds(ILongList** bandIds) = 0;
    virtual HRESULT putref_BandIds(ILongList* bandIds) = 0;
    // The area to render, in the request's spatial reference.
    virtual HRESULT get_Extent(IEnvelope** extent) = 0;
    virtual HRESULT putref_Extent(IEnvelope* extent) = 0;
    // The output reference system; null: the extent's.
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) = 0;
    virtual HRESULT get_Width(LONG* width) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Height(LONG* height) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    // A RasterResampling code (0 nearest, 1 bilinear, 2 cubic).
    virtual HRESULT get_Interpolation(LONG* interpolation) = 0;
    virtual HRESULT put_Interpolation(LONG interpolation) = 0;
    // "JPEG", "PNG" or "TIFF" (without regard to case) for an encoded image, "none" for a raw
    // pixel block.
    virtual HRESULT get_FormatName(BSTR* name) = 0;
    virtual HRESULT put_FormatName(BSTR name) = 0;
    // A property value of the coverage the request is for; kept as a copy.
    virtual HRESULT get_SourceValue(VARIANT* value) = 0;
    virtual HRESULT put_SourceValue(VARIANT value) = 0;
    virtual HRESULT get_MosaicRule(IMosaicRule** rule) = 0;
    virtual HRESULT putref_MosaicRule(IMosaicRule* rule) = 0;
    virtual HRESULT get_ProcessingTemplate(IProcessingTemplate** processingTemplate) = 0;
    virtual HRESULT putref_ProcessingTemplate(IProcessingTemplate* processingTemplate) = 0;
};

// Named views of a service, from its configuration.
struct IImageServiceViews : IUnknown {
    static constexpr GUID Iid = {
        0x00C1B7F8, 0xA22A, 0x4980, {0x97, 0x7A, 0x58, 0xAB, 0x0C, 0xAF, 0x85, 0x6C}};
    // VARIANT_TRUE when the service is answered only for a selected view.
    virtual HRESULT get_ViewRequired(VARIANT_BOOL* required) = 0;
    // The names of the configured views, in configuration order.
    virtual HRESULT get_ViewNames(IStringList** names) = 0;
    // Selects a view for this server object's later answers (service information, exports,
    // template results). E_INVALIDARG, with the selection unchanged, for a name that names no
    // configured view (compared without regard to case); an empty name selects no view.
    virtual HRESULT SelectView(BSTR viewId) = 0;
};

// Properties of the service's bands, by band (RasterKeyPropertiesHelper reads them).
inline constexpr const OLECHAR* kKeyPropertyBandProperties = u"BandProperties";
inline constexpr const OLECHAR* kBandPropertyBandName = u"BandName";

struct IMultidimensionalInfo;

// What the service is made of.
struct IImageServiceData : IUnknown {
    static constexpr GUID Iid = {
        0x4F716C04, 0x8F1A, 0x4748, {0x81, 0x6A, 0x53, 0x95, 0x2A, 0x78, 0x99, 0x9B}};
    // The data source: an object that answers IDataset and IRasterDataset (the raster dataset
    // the service renders from), and IRemoteImageSource only when the source is remote.
    virtual HRESULT get_DataSource(IUnknown** source) = 0;
    // S_OK with null when the service has no multidimensional information.
    virtual HRESULT get_MultidimensionalInfo(IMultidimensionalInfo** info) = 0;
    // The service's key properties: kKeyPropertyBandProperties holds one property set per band
    // (VT_ARRAY | VT_UNKNOWN of IPropertySet), each with kBandPropertyBandName when the band
    // has a name.
    virtual HRESULT get_KeyProperties(IPropertySet** properties) = 0;
};

// The item catalog behind a service.
struct IImageServiceItemCatalog : IUnknown {
    static constexpr GUID Iid = {
        0xED8F9286, 0xED36, 0x4655, {0xB1, 0x66, 0x0B, 0x17, 0xDD, 0xF1, 0x41, 0x0F}};
    // The raster behind the service at full extent and resolution (its IRasterProps gives the
    // extent, columns, rows, no-data value and pixel type).
    virtual HRESULT get_Raster(IRaster** raster) = 0;
    // The item table; S_OK with null when the service has none.
    virtual HRESULT get_Table(IUnknown** table) = 0;
};

// Rendering of the service.
struct IImageServiceExport : IUnknown {
    static constexpr GUID Iid = {
        0x1F6F2103, 0x37BC, 0x47E0, {0x8E, 0x00, 0x0A, 0x2A, 0x20, 0x19, 0xEF, 0x4D}};
    // Renders the request: for format name "JPEG", "PNG" or "TIFF" the encoded image, for "none"
    // a raw block band-interleaved by pixel (rows from the top, pixels left to right, in each
    // pixel the bands in order) of the result pixel type, as a VT_UI1 array owned by the
    // caller. The result has one band per band id of the request (ids count within the bands of
    // the template or view in effect), or every band of it without ids. An elevation service (kImageDataElevation, pixel type PT_LONG) puts its values
    // into raw blocks as 32-bit integers in fixed point with 14 fractional bits (value x 2^14);
    // its encoded images carry the elevations as 32-bit floats. E_INVALIDARG for a request it
    // cannot render (no extent, a size below 1, a band
    // out of range, an unknown template or format); *bytes is null on failure.
    virtual HRESULT ExportImage(IImageRequest* request, SAFEARRAY** bytes) = 0;
    // The band count and pixel type a processing template puts out. S_FALSE (both left as
    // they were) when the name names no processing template of the service.
    virtual HRESULT GetTemplateResultInfo(IProcessingTemplate* processingTemplate, LONG* bandCount,
                                          LONG* pixelType) = 0;
    // The no-data values of a processing template's output, as get_NoDataValue gives them.
    // S_FALSE and VT_EMPTY when the name names no processing template of the service.
    virtual HRESULT GetTemplateNoDataValue(IProcessingTemplate* processingTemplate,
                                           VARIANT* value) = 0;
    // The where clause over the item catalog that selects a time (an ITimeInstant or
    // ITimeExtent). E_INVALIDARG for another object; S_FALSE and an empty text when the
    // service has no time.
    virtual HRESULT TimeToWhereClause(IUnknown* time, BSTR* where) = 0;
};

// The key properties of a processing template's output, for a coverage of the template: the same
// form as IImageServiceData::get_KeyProperties, one band property set per output band (named after
// the template, with "_1", "_2", ... when it has several). Added beside IImageServiceExport.
struct IImageServiceTemplateProperties : IUnknown {
    static constexpr GUID Iid = {
        0x63C1C70C, 0x6EE8, 0x4791, {0x8B, 0x3E, 0x53, 0x51, 0x70, 0x9B, 0x89, 0xE7}};
    // S_FALSE and null when the name names no processing template of the service; "None" gives
    // the service's own key properties.
    virtual HRESULT GetTemplateKeyProperties(IProcessingTemplate* processingTemplate,
                                             IPropertySet** properties) = 0;
};

// Answered only by a data source of the remote kind. The host has none: its data sources are
// GDAL datasets, which never answer this.
struct IRemoteImageSource : IUnknown {
    static constexpr GUID Iid = {
        0xF0CCB605, 0xEA6D, 0x4D0F, {0x91, 0x2D, 0xEA, 0x86, 0x6C, 0xBD, 0x6F, 0x5F}};
    virtual HRESULT get_Url(BSTR* url) = 0;
};

// Mode code of IImageReader::ExportImage: the image as the request's format names it.
inline constexpr LONG kImageReaderExportImage = 2;

// Reads images from a remote source (CLSID_ImageReader).
struct IImageReader : IUnknown {
    static constexpr GUID Iid = {
        0x1DE79D62, 0x132A, 0x4F9A, {0xBE, 0x7D, 0x7C, 0x79, 0x90, 0x96, 0x9D, 0xD2}};
    virtual HRESULT Initialize(IRemoteImageSource* source) = 0;
    virtual HRESULT ExportImage(IImageRequest* request, LONG mode, SAFEARRAY** bytes) = 0;
};

// The variables and dimensions of a multidimensional service. Property names are the
// RasterDB constants below.
struct IMultidimensionalInfo : IUnknown {
    static constexpr GUID Iid = {
        0x65A15AEB, 0x11BF, 0x499B, {0x85, 0x6E, 0x60, 0x62, 0x40, 0xBE, 0x36, 0x7D}};
    virtual HRESULT get_VariableNames(IStringList** names) = 0;
    // Description, unit and statistics of a variable; S_FALSE and null when it has none.
    virtual HRESULT GetVariableProperties(BSTR variable, IPropertySet** properties) = 0;
    virtual HRESULT GetDimensionNames(BSTR variable, IStringList** names) = 0;
    // Minimum, maximum, interval, interval unit, unit, has-regular-intervals and has-ranges.
    virtual HRESULT GetDimensionProperties(BSTR variable, BSTR dimension,
                                           IPropertySet** properties) = 0;
    // The dimension's values and the ends of their ranges (one per value, equal to the value
    // for a dimension without ranges).
    virtual HRESULT GetDimensionValues(BSTR variable, BSTR dimension, IDoubleList** values,
                                       IDoubleList** rangeEnds) = 0;
    // The value a key text names (for "StdTime" an OLE Automation date); E_INVALIDARG for a
    // text that names no value of that dimension's kind.
    virtual HRESULT GetDimensionValue(BSTR variable, BSTR dimension, BSTR key, double* value) = 0;
    // The text form of a value of the dimension.
    virtual HRESULT GetValueText(BSTR variable, BSTR dimension, double value, BSTR* text) = 0;
};

// Property names of multidimensional information.
namespace RasterDB {
inline constexpr const OLECHAR* c_name_MdInfo_Variable_Description = u"Description";
inline constexpr const OLECHAR* c_name_MdInfo_Variable_Unit = u"Unit";
inline constexpr const OLECHAR* c_name_MdInfo_Variable_Dimensions = u"Dimensions";
// A variable's own fill value (a number); given for every variable that has one.
inline constexpr const OLECHAR* c_name_MdInfo_Variable_NoData = u"NoData";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_Minimum = u"Minimum";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_Maximum = u"Maximum";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_Interval = u"Interval";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_IntervalUnit = u"IntervalUnit";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_Unit = u"DimensionUnit";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_HasRegularIntervals = u"HasRegularIntervals";
inline constexpr const OLECHAR* c_name_MdInfo_Dimension_HasRanges = u"HasRanges";
// VT_ARRAY | VT_R8: the minimum and the maximum of each statistics entry in turn.
inline constexpr const OLECHAR* c_name_Variable_Statistics = u"Statistics";
}  // namespace RasterDB

namespace RasterUtil {
// The where clause over the item catalog that selects what definition names (an
// IMultidimensionalDefinition). info, workspace and fields may be null. E_INVALIDARG for a
// null or foreign definition.
HRESULT ConstructQueryExpression(IUnknown* definition, IMultidimensionalInfo* info,
                                 IWorkspace* workspace, IUnknown* fields, BSTR* where);
}  // namespace RasterUtil

namespace RasterKeyPropertiesHelper {
// The property set of band (zero-based) in a service's key properties; S_FALSE and null when
// the key properties hold none for that band.
HRESULT GetBandProperties(IPropertySet* keyProperties, LONG band, IPropertySet** bandProperties);
}  // namespace RasterKeyPropertiesHelper
