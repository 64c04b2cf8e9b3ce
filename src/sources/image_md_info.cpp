/*
 * Reads the variables and dimensions of a multidimensional source into plain structures, and
 * offers lookups on the property sets they keep. ReadMdVariables builds the list once; the helpers
 * then work on its entries and treat a null property set as one without properties. A read that
 * fails mostly leaves a gap or a fallback value instead of stopping the whole description.
 */
#include "sources/image_md_info.h"

#include <cmath>

#include "host/com/safearray.h"
#include "host/raster/interfaces.h"
#include "host/services/double_list_values.h"
#include "sources/wcs_image_server.h"

namespace {

// An element that cannot be read is skipped, so a position in the result may differ from its
// position in the list.
std::vector<std::u16string> Texts(IStringList* list) {
    std::vector<std::u16string> texts;
    LONG count = 0;
    if (list == nullptr || FAILED(list->get_Count(&count))) return texts;
    for (LONG i = 0; i < count; ++i) {
        zo::BString text;
        if (SUCCEEDED(list->get_Element(i, text.Out()))) texts.emplace_back(text.View());
    }
    return texts;
}

// Returns false before touching facts when the raster has no IRasterProps, so ReadMdRasterFacts
// can try another raster with the same structure.
bool ReadRasterProps(IUnknown* raster, MdRasterFacts& facts) {
    ComPtr<IRasterProps> props = ComPtr<IUnknown>(raster).As<IRasterProps>();
    if (!props) return false;
    props->get_Extent(facts.extent.Out());
    props->get_Width(&facts.columns);
    props->get_Height(&facts.rows);
    props->get_NoDataValue(facts.noData.Out());
    props->get_PixelType(&facts.pixelType);
    return true;
}

}  // namespace

std::vector<MdVariable> ReadMdVariables(IMultidimensionalInfo* info) {
    std::vector<MdVariable> variables;
    ComPtr<IStringList> names;
    if (info == nullptr || FAILED(info->get_VariableNames(names.Out()))) return variables;
    for (const std::u16string& name : Texts(names.Get())) {
        MdVariable variable{name, {}, {}};
        zo::BString variableName(name);
        // Properties are kept only on S_OK; otherwise the pointer is null and later lookups fall
        // back.
        if (info->GetVariableProperties(variableName.Get(), variable.properties.Out()) != S_OK)
            variable.properties.Reset();
        ComPtr<IStringList> dimensionNames;
        if (SUCCEEDED(info->GetDimensionNames(variableName.Get(), dimensionNames.Out()))) {
            for (const std::u16string& dimensionName : Texts(dimensionNames.Get())) {
                MdDimension dimension{dimensionName, {}, {}, {}};
                zo::BString key(dimensionName);
                if (info->GetDimensionProperties(variableName.Get(), key.Get(),
                                                 dimension.properties.Out()) != S_OK)
                    dimension.properties.Reset();
                ComPtr<IDoubleList> values, ends;
                // A dimension whose values cannot be read is still added, with empty values and
                // range ends, so the variable keeps its full set of named dimensions.
                if (SUCCEEDED(info->GetDimensionValues(variableName.Get(), key.Get(), values.Out(),
                                                       ends.Out()))) {
                    dimension.values = DoubleListValues(values.Get());
                    dimension.rangeEnds = DoubleListValues(ends.Get());
                }
                variable.dimensions.push_back(std::move(dimension));
            }
        }
        variables.push_back(std::move(variable));
    }
    return variables;
}

zo::Variant MdProperty(IPropertySet* properties, std::u16string_view name) {
    zo::Variant value;
    zo::BString key(name);
    // A failed read is cleared to an empty variant, so callers need only test the type.
    if (properties == nullptr || FAILED(properties->GetProperty(key.Get(), value.Out()))) value.Clear();
    return value;
}

// A date comes back as its underlying double, counted in days. Text and other types are not
// converted and give nothing.
std::optional<double> MdNumber(const VARIANT& value) {
    switch (value.vt) {
        case VT_I2: return value.iVal;
        case VT_I4: return value.lVal;
        case VT_R4: return value.fltVal;
        case VT_R8: return value.dblVal;
        case VT_DATE: return value.date;
        default: return std::nullopt;
    }
}

bool MdFlag(IPropertySet* properties, std::u16string_view name, bool fallback) {
    zo::Variant value = MdProperty(properties, name);
    // A missing property and one of another type, such as a number, both give the fallback.
    if (value.Type() != VT_BOOL) return fallback;
    return value.Get()->boolVal != VARIANT_FALSE;
}

// Looks up the range flag on every call, treating an absent flag as true. In a loop, read the flag
// once and use the overload that takes it.
double MdValueEnd(const MdDimension& dimension, std::size_t i) {
    return MdValueEnd(dimension, MdFlag(dimension.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRanges, true),
                      i);
}

double MdValueEnd(const MdDimension& dimension, bool hasRanges, std::size_t i) {
    // A value without a range end is its own end: values {0, 10} with range ends {5} give 5 for i
    // = 0 and 10 for i = 1. The index must be below the number of values.
    return hasRanges && i < dimension.rangeEnds.size() ? dimension.rangeEnds[i] : dimension.values[i];
}

double MdExtentEnd(const MdDimension& dimension, double maximum) {
    if (!MdFlag(dimension.properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRanges, true)) return maximum;
    // Ends that are infinite or NaN are passed over: a maximum of 10 with ends {5, 15, NaN}
    // becomes 15.
    for (double end : dimension.rangeEnds)
        if (std::isfinite(end)) maximum = std::fmax(maximum, end);
    return maximum;
}

std::vector<std::pair<double, double>> MdStatistics(IPropertySet* variable) {
    std::vector<std::pair<double, double>> entries;
    zo::Variant statistics = MdProperty(variable, RasterDB::c_name_Variable_Statistics);
    if (statistics.Type() != (VT_ARRAY | VT_R8) || statistics.Get()->parray == nullptr) return entries;
    SAFEARRAY* array = statistics.Get()->parray;
    const LONG count = static_cast<LONG>(SafeArrayCount(array));
    // Entries are taken as minimum and maximum in turn, and an odd last one is dropped: {0, 255,
    // 1, 9, 4} gives (0, 255) and (1, 9).
    for (LONG i = 0; i + 1 < count; i += 2) {
        double minimum = 0, maximum = 0;
        const LONG next = i + 1;
        if (FAILED(SafeArrayGetElement(array, &i, &minimum)) ||
            FAILED(SafeArrayGetElement(array, &next, &maximum)))
            break;
        entries.emplace_back(minimum, maximum);
    }
    return entries;
}

std::u16string MdDescription(const MdVariable& variable) {
    if (!variable.properties) return variable.name;
    zo::Variant description =
        MdProperty(variable.properties.Get(), RasterDB::c_name_MdInfo_Variable_Description);
    // An absent or empty description gives way to the variable's name.
    if (description.Text().empty()) return variable.name;
    return std::u16string(description.Text());
}

std::u16string MdValueText(IMultidimensionalInfo* info, const MdVariable& variable,
                           const MdDimension& dimension, double value) {
    zo::BString variableName(variable.name);
    zo::BString dimensionName(dimension.name);
    zo::BString text;
    // Failure gives an empty text, so the caller can tell that no wording was available.
    if (info == nullptr ||
        FAILED(info->GetValueText(variableName.Get(), dimensionName.Get(), value, text.Out())))
        return {};
    return std::u16string(text.View());
}

bool ReadMdRasterFacts(WCSImageServer& server, LONG coverage, MdRasterFacts& facts) {
    // The catalog's raster is preferred; the coverage's own source is asked only when the catalog,
    // its raster or the raster's properties cannot be had.
    if (ComPtr<IImageServiceItemCatalog> catalog =
            server.m_imageServer.As<IImageServiceItemCatalog>()) {
        ComPtr<IRaster> raster;
        if (SUCCEEDED(catalog->get_Raster(raster.Out())) && raster &&
            ReadRasterProps(raster.Get(), facts))
            return true;
    }
    return ReadRasterProps(server.GetCoverageSource(coverage), facts);
}
