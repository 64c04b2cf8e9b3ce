#pragma once
// A small image service for the tests of WCSImageServer and its descriptions: service
// information (with or without time), views, templates with what each puts out, a data source
// (a raster dataset, or a remote one), key properties with band names, and an export that
// renders a recognisable raw block (value = 10 x band + pixel number) or fixed encoded bytes,
// recording every request it gets and every template it is asked about.

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/core/zo_string.h"
#include "host/geometry/interfaces.h"
#include "host/raster/interfaces.h"
#include "host/services/image_interfaces.h"
#include "host/services/interfaces.h"
#include "host/com/safearray.h"
#include "support/fake_text.h"
#include "support/time_fakes.h"
#include "util/host_object.h"

namespace fakes {

// What a processing template puts out.
struct TemplateResult {
    LONG bands = 1;
    LONG pixelType = 9;
    std::optional<double> noData;
};

struct ImageServiceSpec {
    std::u16string name = u"Scene <A&B>";
    std::u16string description = u"A scene & more";
    // Null: the service has no reference system.
    ComPtr<ISpatialReference> reference;
    double xmin = 500000, ymin = 4000000, xmax = 500105, ymax = 4000052;
    double cellX = 10, cellY = 10;
    LONG bands = 3;
    LONG pixelType = 3;
    LONG dataType = 0;
    bool templateCoverages = false;
    std::vector<std::u16string> templates;
    // What each template puts out, by its configured name.
    std::map<std::u16string, TemplateResult> templateResults;
    bool viewRequired = false;
    std::vector<std::u16string> views;
    // Band names of the key properties; an empty text gives the band no name.
    std::vector<std::u16string> bandNames;
    // One no-data value per band; empty: none.
    std::vector<double> noData;
    ComPtr<IUnknown> dataSource;
    std::u16string physicalOutputDir;
    std::optional<wcstest::TimeDescription> time;
};

// What the export was asked, one entry per call.
struct RecordedImageRequest {
    std::vector<LONG> bandIds;
    bool hasBandIds = false;
    LONG width = 0, height = 0, interpolation = -1;
    std::u16string formatName, templateName, images, where;
    LONG method = -1;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    LONG epsg = 0;
    std::u16string selectedView;
};

// The remote kind of data source.
class RemoteSource : public ComObject<IRemoteImageSource> {
public:
    HRESULT get_Url(BSTR* url) override { return CopyText(u"https://remote.example/image", url); }
};

class ImageService : public ComObject<IServerObject, IImageServer, IImageServiceProperties, IImageServiceInfoSource,
                                      IImageServiceViews, IImageServiceData, IImageServiceExport,
                                      IImageServiceTemplateProperties, IImageServiceOutputConfig> {
public:
    explicit ImageService(ImageServiceSpec spec) : spec(std::move(spec)) {}

    // How the export answers.
    enum class Answer { Render, Fail, Short, Empty };
    Answer answer = Answer::Render;
    std::string encoded = std::string("\x89PNG\r\n\x1a\n-encoded-\r", 19);
    std::vector<RecordedImageRequest> requests;
    // The template names the service was asked about.
    std::vector<std::u16string> askedTemplates;
    std::u16string selected;
    ImageServiceSpec spec;

    HRESULT get_ConfigurationName(BSTR* name) override { return CopyText(u"image", name); }
    HRESULT get_TypeName(BSTR* name) override { return CopyText(u"ImageServer", name); }
    HRESULT get_RefreshPerActivation(VARIANT_BOOL* refresh) override {
        *refresh = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_PhysicalOutputDirectory(BSTR* path) override { return CopyText(spec.physicalOutputDir, path); }
    HRESULT get_VirtualOutputDirectory(BSTR* url) override { return CopyText(u"http://host/output", url); }

    HRESULT GetServiceInfo(IImageServiceInfo** info) override;

    HRESULT get_ViewRequired(VARIANT_BOOL* required) override {
        *required = spec.viewRequired ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ViewNames(IStringList** names) override { return Names(spec.views, names); }
    HRESULT SelectView(BSTR viewId) override {
        const std::u16string wanted(BstrView(viewId));
        for (const std::u16string& view : spec.views)
            if (view == wanted) {
                selected = view;
                return S_OK;
            }
        return E_INVALIDARG;
    }

    HRESULT get_DataSource(IUnknown** source) override { return spec.dataSource.CopyTo(source); }
    HRESULT get_MultidimensionalInfo(IMultidimensionalInfo** info) override {
        *info = nullptr;
        return S_OK;
    }
    HRESULT get_KeyProperties(IPropertySet** properties) override { return KeyProperties(spec.bandNames, properties); }
    // A template's output bands are named after it.
    HRESULT GetTemplateKeyProperties(IProcessingTemplate* processing, IPropertySet** properties) override {
        const TemplateResult* result = FindTemplate(processing);
        if (result == nullptr) return S_FALSE;
        return KeyProperties(std::vector<std::u16string>(static_cast<std::size_t>(result->bands), askedTemplates.back()),
                             properties);
    }

    HRESULT ExportImage(IImageRequest* request, SAFEARRAY** bytes) override;
    HRESULT GetTemplateResultInfo(IProcessingTemplate* processing, LONG* bandCount, LONG* pixelType) override {
        const TemplateResult* result = FindTemplate(processing);
        if (result == nullptr) return S_FALSE;
        *bandCount = result->bands;
        *pixelType = result->pixelType;
        return S_OK;
    }
    HRESULT GetTemplateNoDataValue(IProcessingTemplate* processing, VARIANT* value) override {
        VariantInit(value);
        const TemplateResult* result = FindTemplate(processing);
        if (result == nullptr) return S_FALSE;
        if (result->noData) {
            value->vt = VT_R8;
            value->dblVal = *result->noData;
        }
        return S_OK;
    }
    HRESULT TimeToWhereClause(IUnknown*, BSTR* where) override { return CopyText(u"AcquisitionDate = 1", where); }

private:
    const TemplateResult* FindTemplate(IProcessingTemplate* processing) {
        zo::BString name;
        processing->get_Name(name.Out());
        askedTemplates.emplace_back(name.View());
        auto found = spec.templateResults.find(askedTemplates.back());
        return found == spec.templateResults.end() ? nullptr : &found->second;
    }
    static HRESULT KeyProperties(const std::vector<std::u16string>& bandNames, IPropertySet** properties);
    static HRESULT Names(const std::vector<std::u16string>& names, IStringList** list) {
        ComPtr<IStringList> made = CreateHostObject<IStringList>(CLSID_StringList);
        for (const std::u16string& name : names) {
            zo::BString text(name);
            made->Add(text.Get());
        }
        *list = made.Detach();
        return S_OK;
    }
};

class ImageServiceInfo
    : public wcstest::TimeAnswering<IImageServiceInfo, IImageServiceDescription, IImageServiceExtendedInfo> {
public:
    explicit ImageServiceInfo(const ImageServiceSpec& spec) : TimeAnswering(spec.time), m_spec(spec) {}
    HRESULT get_Name(BSTR* name) override { return CopyText(m_spec.name, name); }
    HRESULT get_Description(BSTR* description) override { return CopyText(m_spec.description, description); }
    HRESULT get_SpatialReference(ISpatialReference** reference) override {
        m_spec.reference.CopyTo(reference);
        return m_spec.reference ? S_OK : S_FALSE;
    }
    HRESULT get_Extent(IEnvelope** extent) override {
        return CreateEnvelope(m_spec.xmin, m_spec.ymin, m_spec.xmax, m_spec.ymax, m_spec.reference.Get(), extent);
    }
    HRESULT get_CellSize(double* cellX, double* cellY) override {
        *cellX = m_spec.cellX;
        *cellY = m_spec.cellY;
        return S_OK;
    }
    HRESULT get_BandCount(LONG* count) override {
        *count = m_spec.bands;
        return S_OK;
    }
    HRESULT get_PixelType(LONG* pixelType) override {
        *pixelType = m_spec.pixelType;
        return S_OK;
    }
    HRESULT get_DataType(LONG* dataType) override {
        *dataType = m_spec.dataType;
        return S_OK;
    }
    HRESULT get_NoDataValue(VARIANT* value) override {
        VariantInit(value);
        if (m_spec.noData.empty()) return S_OK;
        SAFEARRAY* values = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(m_spec.noData.size()));
        for (LONG i = 0; i < static_cast<LONG>(m_spec.noData.size()); ++i)
            SafeArrayPutElement(values, &i, &m_spec.noData[static_cast<std::size_t>(i)]);
        value->vt = VT_ARRAY | VT_R8;
        value->parray = values;
        return S_OK;
    }
    HRESULT get_TemplateCoverages(VARIANT_BOOL* templateCoverages) override {
        *templateCoverages = m_spec.templateCoverages ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ProcessingTemplates(IStringList** names) override {
        ComPtr<IStringList> made = CreateHostObject<IStringList>(CLSID_StringList);
        for (const std::u16string& name : m_spec.templates) {
            zo::BString text(name);
            made->Add(text.Get());
        }
        *names = made.Detach();
        return S_OK;
    }

private:
    ImageServiceSpec m_spec;
};

inline HRESULT ImageService::GetServiceInfo(IImageServiceInfo** info) {
    *info = MakeComObject<ImageServiceInfo>(spec).As<IImageServiceInfo>().Detach();
    return S_OK;
}

inline HRESULT ImageService::KeyProperties(const std::vector<std::u16string>& bandNames, IPropertySet** properties) {
    ComPtr<IPropertySet> keys = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    SAFEARRAY* bands = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(bandNames.size()));
    for (LONG i = 0; i < static_cast<LONG>(bandNames.size()); ++i) {
        ComPtr<IPropertySet> band = CreateHostObject<IPropertySet>(CLSID_PropertySet);
        if (!bandNames[static_cast<std::size_t>(i)].empty()) {
            zo::BString key(kBandPropertyBandName);
            zo::Variant name(bandNames[static_cast<std::size_t>(i)]);
            band->SetProperty(key.Get(), *name.Get());
        }
        IUnknown* element = band.As<IUnknown>().Get();
        SafeArrayPutElement(bands, &i, element);
    }
    zo::Variant value;
    value.Get()->vt = VT_ARRAY | VT_UNKNOWN;
    value.Get()->parray = bands;
    zo::BString key(kKeyPropertyBandProperties);
    keys->SetProperty(key.Get(), *value.Get());
    *properties = keys.Detach();
    return S_OK;
}

inline HRESULT ImageService::ExportImage(IImageRequest* request, SAFEARRAY** bytes) {
    *bytes = nullptr;
    RecordedImageRequest seen;
    ComPtr<ILongList> ids;
    request->get_BandIds(ids.Out());
    if (ids) {
        seen.hasBandIds = true;
        LONG count = 0;
        ids->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            LONG id = 0;
            ids->get_Element(i, &id);
            seen.bandIds.push_back(id);
        }
    }
    request->get_Width(&seen.width);
    request->get_Height(&seen.height);
    request->get_Interpolation(&seen.interpolation);
    zo::BString text;
    request->get_FormatName(text.Out());
    seen.formatName = text.View();
    ComPtr<IProcessingTemplate> processing;
    request->get_ProcessingTemplate(processing.Out());
    if (processing) {
        processing->get_Name(text.Out());
        seen.templateName = text.View();
    }
    ComPtr<IMosaicRule> rule;
    request->get_MosaicRule(rule.Out());
    if (rule) {
        rule->get_Method(&seen.method);
        rule->get_Images(text.Out());
        seen.images = text.View();
        rule->get_WhereClause(text.Out());
        seen.where = text.View();
    }
    ComPtr<IEnvelope> extent;
    request->get_Extent(extent.Out());
    if (extent) {
        extent->QueryCoords(&seen.xmin, &seen.ymin, &seen.xmax, &seen.ymax);
        ComPtr<ISpatialReference> reference;
        extent->get_SpatialReference(reference.Out());
        if (reference) reference->get_FactoryCode(&seen.epsg);
    }
    seen.selectedView = selected;
    requests.push_back(seen);

    if (answer == Answer::Fail) return E_INVALIDARG;
    if (answer == Answer::Empty) return S_OK;
    std::string data;
    if (seen.formatName != u"none") {
        data = encoded;
    } else {
        // The layout the coverage renders: the template's result, else the service's own.
        LONG bands = spec.bands, type = spec.pixelType;
        auto found = spec.templateResults.find(seen.templateName);
        if (found != spec.templateResults.end()) {
            bands = found->second.bands;
            type = found->second.pixelType;
        }
        if (seen.hasBandIds) bands = static_cast<LONG>(seen.bandIds.size());
        const std::size_t pixels = static_cast<std::size_t>(seen.width) * static_cast<std::size_t>(seen.height);
        for (std::size_t p = 0; p < pixels; ++p)
            for (LONG b = 0; b < bands; ++b) {
                const double value = 10.0 * b + static_cast<double>(p);
                if (type == 3) {
                    data.push_back(static_cast<char>(static_cast<unsigned char>(value)));
                } else if (type == 8) {
                    // Fixed point with 14 fractional bits, as elevation services deliver.
                    const std::int32_t fixed = static_cast<std::int32_t>(value * 16384.0);
                    data.append(reinterpret_cast<const char*>(&fixed), 4);
                } else {
                    const float single = static_cast<float>(value);
                    data.append(reinterpret_cast<const char*>(&single), 4);
                }
            }
        if (answer == Answer::Short) data.pop_back();
    }
    *bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
    if (!data.empty()) std::memcpy((*bytes)->pvData, data.data(), data.size());
    return S_OK;
}

}  // namespace fakes
