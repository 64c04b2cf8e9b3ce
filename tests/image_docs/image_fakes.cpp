/*
 * Answers questions about multidimensional data from a list of variables held in memory. Each
 * lookup compares names exactly, first the variable and then the dimension within it, and the
 * plain vectors and maps found there are turned into new host objects whose reference passes to
 * the caller. The calls change nothing, so they can come in any order. An unknown name gives an
 * empty list, S_FALSE or E_INVALIDARG, depending on the call.
 */
#include "image_fakes.h"

#include <cstdio>

#include "host/com/safearray.h"

namespace imagedocs {
namespace {

ComPtr<IPropertySet> PropertySet(const std::map<std::u16string, zo::Variant>& properties) {
    ComPtr<IPropertySet> set = CreateHostObject<IPropertySet>(CLSID_PropertySet);
    for (const auto& [name, value] : properties) {
        zo::BString key(name);
        set->SetProperty(key.Get(), *value.Get());
    }
    return set;
}

ComPtr<IDoubleList> DoubleList(const std::vector<double>& values) {
    ComPtr<IDoubleList> list = CreateHostObject<IDoubleList>(CLSID_DoubleList);
    for (double value : values) list->Add(value);
    return list;
}

// Puts the values into a zero-based SAFEARRAY and hands that array to the variant without another
// copy.
zo::Variant DoubleArray(const std::vector<double>& values) {
    zo::Variant array;
    SAFEARRAY* made = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        SafeArrayPutElement(made, &i, &values[static_cast<std::size_t>(i)]);
    // The type must name the element type the array was created with, since a reader goes by it to
    // interpret the data.
    array.Get()->vt = VT_ARRAY | VT_R8;
    array.Get()->parray = made;
    return array;
}

}  // namespace

HRESULT FakeMdInfo::get_VariableNames(IStringList** names) {
    ComPtr<IStringList> list = CreateHostObject<IStringList>(CLSID_StringList);
    for (const FakeVariable& variable : m_variables) list->Add(variable.name.c_str());
    *names = list.Detach();
    return S_OK;
}

HRESULT FakeMdInfo::GetVariableProperties(BSTR name, IPropertySet** properties) {
    *properties = nullptr;
    const FakeVariable* variable = Variable(name);
    // An unknown variable and one without properties get the same answer, with the output left
    // null.
    if (variable == nullptr || !variable->properties) return S_FALSE;
    ComPtr<IPropertySet> set = PropertySet(*variable->properties);
    // Statistics are a property of their own, added when there are any. For two entries the array
    // holds four numbers.
    if (!variable->statistics.empty()) {
        zo::BString key(RasterDB::c_name_Variable_Statistics);
        set->SetProperty(key.Get(), *DoubleArray(variable->statistics).Get());
    }
    *properties = set.Detach();
    return S_OK;
}

// An unknown variable gives an empty list and S_OK, not an error.
HRESULT FakeMdInfo::GetDimensionNames(BSTR name, IStringList** names) {
    ComPtr<IStringList> list = CreateHostObject<IStringList>(CLSID_StringList);
    if (const FakeVariable* variable = Variable(name))
        for (const FakeDimension& dimension : variable->dimensions) list->Add(dimension.name.c_str());
    *names = list.Detach();
    return S_OK;
}

HRESULT FakeMdInfo::GetDimensionProperties(BSTR variable, BSTR name, IPropertySet** properties) {
    *properties = nullptr;
    const FakeDimension* dimension = Dimension(variable, name);
    // Just a missing dimension gives S_FALSE; one with no properties gives an empty set.
    if (dimension == nullptr) return S_FALSE;
    *properties = PropertySet(dimension->properties).Detach();
    return S_OK;
}

HRESULT FakeMdInfo::GetDimensionValues(BSTR variable, BSTR name, IDoubleList** values,
                                       IDoubleList** rangeEnds) {
    const FakeDimension* dimension = Dimension(variable, name);
    // Here neither output is written. For a known dimension without range ends, its values are
    // given a second time in their place.
    if (dimension == nullptr) return E_INVALIDARG;
    *values = DoubleList(dimension->values).Detach();
    *rangeEnds = DoubleList(dimension->rangeEnds.empty() ? dimension->values : dimension->rangeEnds).Detach();
    return S_OK;
}

HRESULT FakeMdInfo::GetValueText(BSTR, BSTR dimension, double value, BSTR* text) {
    char buffer[64];
    // The dimension's name alone decides the form: 100 becomes "day 100" for StdTime and "100" for
    // others.
    const bool time = BstrView(dimension) == u"StdTime";
    std::snprintf(buffer, sizeof buffer, time ? "day %g" : "%g", value);
    std::u16string wide(buffer, buffer + std::char_traits<char>::length(buffer));
    *text = SysAllocStringView(wide);
    return S_OK;
}

// The pointer leads into m_variables; with duplicate names the first one wins.
const FakeVariable* FakeMdInfo::Variable(BSTR name) const {
    for (const FakeVariable& variable : m_variables)
        if (variable.name == BstrView(name)) return &variable;
    return nullptr;
}

// Searches within one variable, so several variables can each have a StdTime.
const FakeDimension* FakeMdInfo::Dimension(BSTR variable, BSTR name) const {
    const FakeVariable* found = Variable(variable);
    if (found == nullptr) return nullptr;
    for (const FakeDimension& dimension : found->dimensions)
        if (dimension.name == BstrView(name)) return &dimension;
    return nullptr;
}

}  // namespace imagedocs
