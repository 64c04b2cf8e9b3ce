#pragma once
// A small image service for the description tests: its processing templates with what each puts
// out, an optional time description, and multidimensional information of a few variables.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docs2/time_fakes.h"
#include "host/com/com.h"
#include "host/core/class_ids.h"
#include "host/core/zo_string.h"
#include "host/services/image_class_ids.h"
#include "host/services/image_interfaces.h"
#include "util/host_object.h"

namespace imagedocs {

struct TemplateResult {
    LONG bandCount = 1;
    LONG pixelType = 9;
    std::optional<double> noData;
};

class FakeImageService
    : public ComObject<IServerObject, IImageServer, IImageServiceInfoSource, IImageServiceInfo,
                       IImageServiceExtendedInfo, IImageServiceExport> {
  public:
    // The configured template names in order, and what the service answers for each name.
    std::vector<std::u16string> templates;
    std::map<std::u16string, TemplateResult> results;
    std::optional<docs2::TimeDescription> time;
    // The template names the service was asked about.
    std::vector<std::u16string> asked;

    HRESULT get_ConfigurationName(BSTR* name) override { return Text(u"image", name); }
    HRESULT get_TypeName(BSTR* name) override { return Text(u"ImageServer", name); }
    HRESULT GetServiceInfo(IImageServiceInfo** info) override {
        AddRef();
        *info = this;
        return S_OK;
    }
    HRESULT get_HasTime(VARIANT_BOOL* hasTime) override {
        *hasTime = time ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_TimeExtent(ITimeExtent** extent) override {
        *extent = nullptr;
        if (!time) return S_OK;
        ComPtr<ITimeExtent> made = CreateHostObject<ITimeExtent>(CLSID_TimeExtent);
        made->SetExtent(TimeOf(time->start).Get(), TimeOf(time->end).Get());
        *extent = made.Detach();
        return S_OK;
    }
    HRESULT get_TimeInterval(double* interval) override {
        *interval = time ? time->interval : 0;
        return S_OK;
    }
    HRESULT get_TimeIntervalUnits(LONG* units) override {
        *units = time ? time->unitCode : 0;
        return S_OK;
    }
    HRESULT get_TimeValueFormat(BSTR* pattern) override {
        return Text(time ? time->pattern : u"", pattern);
    }
    HRESULT get_TemplateCoverages(VARIANT_BOOL* flag) override {
        *flag = templates.empty() ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_ProcessingTemplates(IStringList** names) override {
        ComPtr<IStringList> list = CreateHostObject<IStringList>(CLSID_StringList);
        for (const std::u16string& name : templates) list->Add(name.c_str());
        *names = list.Detach();
        return S_OK;
    }
    HRESULT ExportImage(IImageRequest*, SAFEARRAY** bytes) override {
        *bytes = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetTemplateResultInfo(IProcessingTemplate* processing, LONG* bandCount,
                                  LONG* pixelType) override {
        const TemplateResult* result = Find(processing);
        if (result == nullptr) return S_FALSE;
        *bandCount = result->bandCount;
        *pixelType = result->pixelType;
        return S_OK;
    }
    HRESULT GetTemplateNoDataValue(IProcessingTemplate* processing, VARIANT* value) override {
        VariantInit(value);
        const TemplateResult* result = Find(processing);
        if (result == nullptr) return S_FALSE;
        if (result->noData) {
            value->vt = VT_R8;
            value->dblVal = *result->noData;
        }
        return S_OK;
    }
    HRESULT TimeToWhereClause(IUnknown*, BSTR* where) override {
        *where = nullptr;
        return E_NOTIMPL;
    }

  private:
    const TemplateResult* Find(IProcessingTemplate* processing) {
        zo::BString name;
        processing->get_Name(name.Out());
        asked.emplace_back(name.View());
        auto found = results.find(std::u16string(name.View()));
        return found == results.end() ? nullptr : &found->second;
    }
    static ComPtr<ITime> TimeOf(DATE date) {
        ComPtr<ITime> made = CreateHostObject<ITime>(CLSID_Time);
        made->put_OleDate(date);
        return made;
    }
    static HRESULT Text(std::u16string_view text, BSTR* out) {
        *out = SysAllocStringView(text);
        return S_OK;
    }
};

struct FakeDimension {
    std::u16string name;
    std::map<std::u16string, zo::Variant> properties;
    std::vector<double> values;
    std::vector<double> rangeEnds;
};

struct FakeVariable {
    std::u16string name;
    // Without properties the service answers S_FALSE.
    std::optional<std::map<std::u16string, zo::Variant>> properties;
    std::vector<double> statistics;  // minimum, maximum of each entry in turn
    std::vector<FakeDimension> dimensions;
};

// Values are written as text with "%g"; the time dimension's as "day N".
class FakeMdInfo : public ComObject<IMultidimensionalInfo> {
  public:
    explicit FakeMdInfo(std::vector<FakeVariable> variables) : m_variables(std::move(variables)) {}

    HRESULT get_VariableNames(IStringList** names) override;
    HRESULT GetVariableProperties(BSTR variable, IPropertySet** properties) override;
    HRESULT GetDimensionNames(BSTR variable, IStringList** names) override;
    HRESULT GetDimensionProperties(BSTR variable, BSTR dimension, IPropertySet** properties) override;
    HRESULT GetDimensionValues(BSTR variable, BSTR dimension, IDoubleList** values,
                               IDoubleList** rangeEnds) override;
    HRESULT GetDimensionValue(BSTR, BSTR, BSTR, double*) override { return E_NOTIMPL; }
    HRESULT GetValueText(BSTR variable, BSTR dimension, double value, BSTR* text) override;

  private:
    const FakeVariable* Variable(BSTR name) const;
    const FakeDimension* Dimension(BSTR variable, BSTR name) const;
    std::vector<FakeVariable> m_variables;
};

}  // namespace imagedocs
