// IMultidimensionalInfo over a cube read once at start: every answer is a copy of the cube's
// facts, so the object is shared by every request of the service.
#include "host/services/image_md_info.h"

#include <utility>

#include "host/com/bstr.h"
#include "host/com/com_guard.h"
#include "host/com/com_object.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/object_factory.h"
#include "host/core/zo_string.h"
#include "host/services/image_class_ids.h"

namespace {

// The BString holds the name for the length of the call. The HRESULT goes back to the caller, as
// every property of this file is written through here.
HRESULT SetProperty(IPropertySet& set, const OLECHAR* name, const zo::Variant& value) {
    zo::BString key(name);
    return set.SetProperty(key.Get(), *value.Get());
}

// The result of creating the list, and then of each Add, is tested at the top of the next round,
// so nothing is added after a failure. The out pointer is written only once the list is complete.
// No texts give an empty list with S_OK, not null.
HRESULT NewList(const std::vector<std::string>& texts, IStringList** names) {
    ComPtr<IStringList> list;
    HRESULT hr = ZoCreateInstance(CLSID_StringList, IStringList::Iid, list.OutVoid());
    for (const auto& text : texts) {
        if (FAILED(hr)) return hr;
        hr = list->Add(Utf8ToUtf16(text).c_str());
    }
    // Catches a failure of the last Add, which no further round tests, and a failed creation when
    // there are no texts.
    if (FAILED(hr)) return hr;
    *names = list.Detach();
    return S_OK;
}

// Works like NewList. An empty vector gives an empty list, so a dimension without range ends still
// hands its caller a list object.
HRESULT NewDoubles(const std::vector<double>& values, IDoubleList** list) {
    ComPtr<IDoubleList> made;
    HRESULT hr = ZoCreateInstance(CLSID_DoubleList, IDoubleList::Iid, made.OutVoid());
    for (double value : values) {
        if (FAILED(hr)) return hr;
        hr = made->Add(value);
    }
    if (FAILED(hr)) return hr;
    *list = made.Detach();
    return S_OK;
}

// Each method that returns an object or a text clears its out pointer before it looks anything up,
// so a failure leaves null there. Nothing changes after construction: the methods only read the
// cube.
class MultidimensionalInfo final : public ComObject<IMultidimensionalInfo> {
  public:
    // The cube must be non-null and have at least one variable. CreateMultidimensionalInfo checks
    // both, and the methods rely on it without testing again.
    explicit MultidimensionalInfo(std::shared_ptr<const MdCube> cube) : m_cube(std::move(cube)) {}

    HRESULT get_VariableNames(IStringList** names) override {
        if (names == nullptr) return E_POINTER;
        *names = nullptr;
        // The names keep the cube's order, so the first one listed is the variable that an empty
        // name selects in the other methods.
        return GuardComCall([&] {
            std::vector<std::string> texts;
            for (const auto& variable : m_cube->variables) texts.push_back(variable.name);
            return NewList(texts, names);
        });
    }

    HRESULT GetVariableProperties(BSTR variableName, IPropertySet** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = nullptr;
        return GuardComCall([&]() -> HRESULT {
            const CubeVariable* variable = Variable(variableName);
            // An unknown variable is S_FALSE with a null set here, while the dimension methods
            // answer E_INVALIDARG. A caller that tests only for failure must also test the
            // pointer.
            if (variable == nullptr) return S_FALSE;
            ComPtr<IPropertySet> set;
            HRESULT hr = ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, set.OutVoid());
            if (FAILED(hr)) return hr;
            // Description and unit are left out when empty, so a reader finds no such property
            // rather than an empty text.
            if (!variable->description.empty())
                SetProperty(*set, RasterDB::c_name_MdInfo_Variable_Description,
                            zo::Variant(Utf8ToUtf16(variable->description)));
            if (!variable->unit.empty())
                SetProperty(*set, RasterDB::c_name_MdInfo_Variable_Unit, zo::Variant(Utf8ToUtf16(variable->unit)));
            std::string dimensions;
            // The comma goes before each name except the first, told by the text still being
            // empty: "StdTime" and "depth" give "StdTime,depth".
            for (const auto& name : variable->dimensions) dimensions += (dimensions.empty() ? "" : ",") + name;
            SetProperty(*set, RasterDB::c_name_MdInfo_Variable_Dimensions, zo::Variant(Utf8ToUtf16(dimensions)));
            // The statistics need both ends; with only one of them known the property is absent.
            if (variable->minimum && variable->maximum) {
                // A vector of two doubles with lower bound 0: element 0 is the minimum and element
                // 1 the maximum.
                SAFEARRAY* range = SafeArrayCreateVector(VT_R8, 0, 2);
                if (range == nullptr) return E_OUTOFMEMORY;
                zo::Variant statistics;
                // The type tag and the pointer belong together: VT_ARRAY | VT_R8 tells a reader
                // that parray holds doubles.
                statistics.Get()->vt = VT_ARRAY | VT_R8;
                statistics.Get()->parray = range;
                LONG index = 0;
                double value = *variable->minimum;
                // SafeArrayPutElement copies the double it is pointed at, so index and value can
                // be reused for the second element.
                SafeArrayPutElement(range, &index, &value);
                index = 1;
                value = *variable->maximum;
                SafeArrayPutElement(range, &index, &value);
                SetProperty(*set, RasterDB::c_name_Variable_Statistics, statistics);
            }
            *properties = set.Detach();
            return S_OK;
        });
    }

    // The names come in the order the variable holds them.
    HRESULT GetDimensionNames(BSTR variableName, IStringList** names) override {
        if (names == nullptr) return E_POINTER;
        *names = nullptr;
        return GuardComCall([&]() -> HRESULT {
            const CubeVariable* variable = Variable(variableName);
            if (variable == nullptr) return E_INVALIDARG;
            return NewList(variable->dimensions, names);
        });
    }

    HRESULT GetDimensionProperties(BSTR variableName, BSTR dimensionName, IPropertySet** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = nullptr;
        return GuardComCall([&]() -> HRESULT {
            // Null covers an unknown variable as well as a dimension the variable does not have,
            // so both end as E_INVALIDARG.
            const CubeDimension* dimension = Dimension(variableName, dimensionName);
            if (dimension == nullptr) return E_INVALIDARG;
            ComPtr<IPropertySet> set;
            HRESULT hr = ZoCreateInstance(CLSID_PropertySet, IPropertySet::Iid, set.OutVoid());
            if (FAILED(hr)) return hr;
            // All values are scanned because nothing here relies on their order: 10, 5, 0 gives
            // minimum 0 and maximum 10. The range ends take no part.
            double minimum = dimension->values.front(), maximum = minimum;
            for (double value : dimension->values) {
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
            }
            SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_Minimum, zo::Variant(minimum));
            SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_Maximum, zo::Variant(maximum));
            // Set for irregular dimensions too; HasRegularIntervals below tells the two cases
            // apart.
            SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_Interval, zo::Variant(dimension->interval));
            if (!dimension->intervalUnit.empty())
                SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_IntervalUnit,
                            zo::Variant(Utf8ToUtf16(dimension->intervalUnit)));
            if (!dimension->unit.empty())
                SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_Unit, zo::Variant(Utf8ToUtf16(dimension->unit)));
            SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_HasRegularIntervals,
                        zo::Variant::FromBool(dimension->regular));
            SetProperty(*set, RasterDB::c_name_MdInfo_Dimension_HasRanges, zo::Variant::FromBool(dimension->hasRanges));
            SetProperty(*set, kMdInfoDimensionSourceName, zo::Variant(Utf8ToUtf16(dimension->sourceName)));
            *properties = set.Detach();
            return S_OK;
        });
    }

    HRESULT GetDimensionValues(BSTR variableName, BSTR dimensionName, IDoubleList** values,
                               IDoubleList** rangeEnds) override {
        if (values == nullptr || rangeEnds == nullptr) return E_POINTER;
        *values = nullptr;
        *rangeEnds = nullptr;
        return GuardComCall([&]() -> HRESULT {
            const CubeDimension* dimension = Dimension(variableName, dimensionName);
            if (dimension == nullptr) return E_INVALIDARG;
            // Both lists are finished before either out pointer is written, so a failure in the
            // second never leaves the caller with values but no range ends.
            ComPtr<IDoubleList> valueList, endList;
            HRESULT hr = NewDoubles(dimension->values, valueList.Out());
            if (SUCCEEDED(hr)) hr = NewDoubles(dimension->rangeEnds, endList.Out());
            if (FAILED(hr)) return hr;
            *values = valueList.Detach();
            *rangeEnds = endList.Detach();
            return S_OK;
        });
    }

    // The double is written only on success; on a failure the caller's value stays as it was,
    // since no value could mark "nothing".
    HRESULT GetDimensionValue(BSTR variableName, BSTR dimensionName, BSTR key, double* value) override {
        if (value == nullptr) return E_POINTER;
        return GuardComCall([&]() -> HRESULT {
            const CubeDimension* dimension = Dimension(variableName, dimensionName);
            if (dimension == nullptr) return E_INVALIDARG;
            std::optional<double> found = MdValueOfText(*dimension, Utf16ToUtf8(BstrView(key)));
            if (!found) return E_INVALIDARG;
            *value = *found;
            return S_OK;
        });
    }

    HRESULT GetValueText(BSTR variableName, BSTR dimensionName, double value, BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        return GuardComCall([&]() -> HRESULT {
            const CubeDimension* dimension = Dimension(variableName, dimensionName);
            if (dimension == nullptr) return E_INVALIDARG;
            // An empty text means the value has no text for this dimension, and is answered as a
            // bad argument rather than as an empty string.
            const std::string made = MdTextOfValue(*dimension, value);
            if (made.empty()) return E_INVALIDARG;
            *text = SysAllocStringView(Utf8ToUtf16(made));
            return *text ? S_OK : E_OUTOFMEMORY;
        });
    }

  private:
    // The variable of that name; an empty name stands for the first variable.
    const CubeVariable* Variable(BSTR name) const {
        const std::string text = Utf16ToUtf8(BstrView(name));
        // front() needs a variable to be there, which the factory function has checked. The
        // pointer leads into the cube and stays valid as long as m_cube holds it.
        if (text.empty()) return &m_cube->variables.front();
        return m_cube->FindVariable(text);
    }

    // A dimension of the variable, named exactly or, for the time axis, without regard to case.
    const CubeDimension* Dimension(BSTR variableName, BSTR dimensionName) const {
        const CubeVariable* variable = Variable(variableName);
        if (variable == nullptr) return nullptr;
        const std::string name = Utf16ToUtf8(BstrView(dimensionName));
        // Only the variable's own dimensions are searched, so one that belongs to another variable
        // is not found. The lookup then uses the cube's spelling, not the caller's: a request for
        // "stdtime" is looked up as "StdTime".
        for (const auto& own : variable->dimensions)
            if (own == name || (IsStdTime(own) && IsStdTime(name))) return m_cube->FindDimension(own);
        return nullptr;
    }

    // Shared ownership keeps the cube alive for as long as this object lives, even after the
    // service parts that opened it are gone.
    std::shared_ptr<const MdCube> m_cube;
};

}  // namespace

HRESULT CreateMultidimensionalInfo(std::shared_ptr<const MdCube> cube, IMultidimensionalInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    // Keeps the rule that Variable depends on: no information object exists over a cube without
    // variables.
    if (!cube || cube->variables.empty()) return E_INVALIDARG;
    ComPtr<IMultidimensionalInfo> made = MakeComInterface<IMultidimensionalInfo, MultidimensionalInfo>(std::move(cube));
    if (!made) return E_OUTOFMEMORY;
    *info = made.Detach();
    return S_OK;
}
