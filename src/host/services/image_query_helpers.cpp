// The raster helpers of image services: a service's band properties by band, and the where
// clause of a multidimensional selection.
#include <charconv>
#include <string>

#include "host/com/bstr.h"
#include "host/com/com_guard.h"
#include "host/com/safearray.h"
#include "host/core/zo_string.h"
#include "host/services/image_interfaces.h"

namespace {

// The text between two quote marks; a quote mark inside is doubled, so no text ends the
// quoting early.
std::u16string Quoted(std::u16string_view text, char16_t mark) {
    // O'Brien with the single quote as mark becomes 'O''Brien'.
    std::u16string quoted(1, mark);
    for (char16_t c : text) {
        if (c == mark) quoted += mark;
        quoted += c;
    }
    return quoted + mark;
}

// A double-quoted column name.
std::u16string QuotedName(std::u16string_view name) { return Quoted(name, u'"'); }

// A single-quoted text literal.
std::u16string QuotedText(std::u16string_view text) { return Quoted(text, u'\''); }

// The shortest text that reads back as the same double, whatever the locale.
std::u16string NumberText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return u"0";
    // to_chars writes no terminating zero, so end marks where the number stops. Its characters are
    // plain ASCII, which widen to UTF-16 one by one.
    return std::u16string(buffer, end);
}

// Takes the getter as a member pointer, so one function serves each text property. The result is a
// copy because the BString ends with this call.
std::u16string Text(IDimensionDefinition* dimension, HRESULT (IDimensionDefinition::*get)(BSTR*)) {
    zo::BString text;
    (dimension->*get)(text.Out());
    return std::u16string(text.View());
}

// The condition of one dimension definition; empty when it selects nothing in particular.
std::u16string DimensionCondition(IDimensionDefinition* dimension) {
    std::u16string condition;
    const std::u16string variable = Text(dimension, &IDimensionDefinition::get_VariableName);
    const std::u16string name = Text(dimension, &IDimensionDefinition::get_DimensionName);
    // A variable named temp gives "Variable" = 'temp'. This part stands even when no dimension
    // values follow.
    if (!variable.empty()) condition = QuotedName(u"Variable") + u" = " + QuotedText(variable);

    ComPtr<IDoubleList> values, upperValues;
    dimension->get_Values(values.Out());
    dimension->get_UpperValues(upperValues.Out());
    LONG count = 0;
    // Without a dimension name or values there is no range to add, and the result is the
    // variable's condition or empty.
    if (name.empty() || !values || FAILED(values->get_Count(&count)) || count < 1) return condition;
    LONG upperCount = 0;
    if (upperValues) upperValues->get_Count(&upperCount);

    const std::u16string column = QuotedName(name);
    std::u16string ranges;
    for (LONG i = 0; i < count; ++i) {
        double low = 0;
        values->get_Element(i, &low);
        // A value without an upper value of its own is a range from itself to itself, and so an
        // equality.
        double high = low;
        if (i < upperCount) upperValues->get_Element(i, &high);
        if (!ranges.empty()) ranges += u" OR ";
        // Both ends are included. Values 1 and 5 with the single upper value 3 on a column d give
        // ("d" >= 1 AND "d" <= 3) OR ("d" >= 5 AND "d" <= 5).
        ranges += u"(" + column + u" >= " + NumberText(low) + u" AND " + column + u" <= " +
                  NumberText(high) + u")";
    }
    // AND binds more tightly than OR. Without these outer parentheses the variable's condition
    // would apply to the first range only.
    if (count > 1) ranges = u"(" + ranges + u")";
    return condition.empty() ? ranges : condition + u" AND " + ranges;
}

}  // namespace

namespace RasterUtil {

// Only the definition shapes the clause; the unnamed parameters are not used.
HRESULT ConstructQueryExpression(IUnknown* definition, IMultidimensionalInfo*, IWorkspace*,
                                 IUnknown*, BSTR* where) {
    if (where == nullptr) return E_POINTER;
    *where = nullptr;
    ComPtr<IMultidimensionalDefinition> dimensions;
    // Refuses a null definition and any object that is not a multidimensional definition, with the
    // out pointer already cleared.
    if (definition == nullptr || FAILED(QueryInterfaceAs(definition, dimensions.Out())) || !dimensions)
        return E_INVALIDARG;
    return GuardComCall([&]() -> HRESULT {
        LONG count = 0;
        dimensions->get_Count(&count);
        std::u16string clause;
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IDimensionDefinition> dimension;
            if (FAILED(dimensions->get_Element(i, dimension.Out())) || !dimension) continue;
            const std::u16string condition = DimensionCondition(dimension.Get());
            // Skipping an empty condition before the joining word is added keeps a stray AND out
            // of the clause. The others are joined by AND, so an item has to meet each of them.
            if (condition.empty()) continue;
            if (!clause.empty()) clause += u" AND ";
            clause += condition;
        }
        *where = SysAllocStringView(clause);
        return *where ? S_OK : E_OUTOFMEMORY;
    });
}

}  // namespace RasterUtil

namespace RasterKeyPropertiesHelper {

// Missing band properties are no error: the answer is S_FALSE with a null set, while E_POINTER and
// E_INVALIDARG are kept for bad arguments.
HRESULT GetBandProperties(IPropertySet* keyProperties, LONG band, IPropertySet** bandProperties) {
    if (bandProperties == nullptr) return E_POINTER;
    *bandProperties = nullptr;
    if (keyProperties == nullptr) return E_INVALIDARG;
    zo::BString name(kKeyPropertyBandProperties);
    zo::Variant bands;
    // The property must be an array of IUnknown exactly; any other type counts as no band
    // properties.
    if (FAILED(keyProperties->GetProperty(name.Get(), bands.Out())) ||
        bands.Type() != (VT_ARRAY | VT_UNKNOWN) || bands.Get()->parray == nullptr)
        return S_FALSE;
    IUnknown* element = nullptr;
    // The band is used as the array index as it stands, so one outside the array's bounds makes
    // this call fail and ends as S_FALSE.
    if (FAILED(SafeArrayGetElement(bands.Get()->parray, &band, &element)) || element == nullptr)
        return S_FALSE;
    // SafeArrayGetElement has already added a reference for the element. Attach takes it over
    // without adding another, so it is released on every way out.
    ComPtr<IUnknown> held = ComPtr<IUnknown>::Attach(element);
    // The caller receives its own reference from this query, independent of the one in held.
    if (FAILED(QueryInterfaceAs(held.Get(), bandProperties)) || *bandProperties == nullptr)
        return S_FALSE;
    return S_OK;
}

}  // namespace RasterKeyPropertiesHelper
