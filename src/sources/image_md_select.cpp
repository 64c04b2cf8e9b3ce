// The shared pieces of the multidimensional selection and the 1.1.x RangeSubset reader.
#include "sources/image_md_select.h"

#include <algorithm>
#include <cmath>

#include "eo/time_units.h"
#include "getcoverage/request_text.h"
#include "host/com/utf.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "host/services/image_class_ids.h"
#include "server/request_context.h"
#include "sources/image_md_info.h"
#include "sources/wcs_image_server.h"
#include "util/host_object.h"
#include "util/text_escape.h"

namespace {

// Turns the text of a 1.1.x range subset into a where clause and a host object that lists the
// dimension values chosen. ReadMdRangeSubset11 cuts the text into fields and hands each to one
// RangeSubsetReader, which matches names against variables it read once, checks keys through the
// information and adds entries to a definition the fields share. The first problem stops the
// reading and leaves both outputs empty. The functions that look up names, read keys and add
// entries keep no state and also serve the 2.0.1 reader. A service without multidimensional
// information goes to the base server's parser.
constexpr double kValueTolerance = 2.220446049250313e-16;

ComPtr<IDoubleList> DoubleListOf(const std::vector<double>& values) {
    ComPtr<IDoubleList> list = CreateHostObject<IDoubleList>(CLSID_DoubleList);
    if (list)
        for (double value : values) list->Add(value);
    return list;
}

// The name is checked and goes no further: nothing here passes it on to the selection. An empty
// name, as in "temp:", fails like an unknown one.
bool CheckRangeInterpolation(std::u16string_view name, Problems& problems) {
    for (std::u16string_view known : {u"nearest", u"linear", u"cubic"})
        if (!name.empty() && EqualsIgnoreAsciiCase(name, known)) return true;
    problems.Add(u"InvalidParameterValue", u"Invalid Interpolation");
    return false;
}

// One "axis[key,...]" or a bare axis name.
struct AxisSubset {
    std::u16string_view axis;
    std::vector<std::u16string_view> keys;
};

// The axis subsets of the text inside a field's brackets; false for a broken form.
bool SplitAxisSubsets(std::u16string_view text, std::vector<std::u16string>& subsets) {
    if (text.find(u']') == std::u16string_view::npos) {
        for (std::u16string_view item : SplitText(text, u','))
            if (!item.empty()) subsets.emplace_back(item);
        return true;
    }
    // "time[1,2],depth[5]" splits into "time[1,2", ",depth[5" and an empty rest, which is dropped.
    // The loop takes off the comma that leads the second piece and puts back the bracket, giving
    // "time[1,2]" and "depth[5]".
    std::vector<std::u16string_view> pieces = SplitText(text, u']');
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::u16string_view piece = pieces[i];
        if (i > 0) piece.remove_prefix(std::min<std::size_t>(1, piece.size()));
        const std::size_t open = piece.find(u'[');
        // A bare name after a bracketed one, as in "time[1],depth", leaves a piece without an
        // opening bracket and is refused.
        if (open == std::u16string_view::npos) return false;
        const std::vector<std::u16string_view> names = SplitText(piece.substr(0, open), u',');
        const std::u16string_view last = names.empty() ? std::u16string_view() : names.back();
        subsets.push_back(std::u16string(last) + std::u16string(piece.substr(open)) + u"]");
    }
    return true;
}

// "axis[k1,k2]": the axis and its keys; a subset without brackets has no keys. False when the
// brackets do not close the subset.
bool ReadAxisSubset(std::u16string_view text, AxisSubset& subset) {
    const std::size_t open = text.find(u'[');
    if (open == std::u16string_view::npos) {
        subset.axis = text;
        return true;
    }
    if (text.back() != u']' || open + 1 > text.size() - 1) return false;
    subset.axis = text.substr(0, open);
    const std::u16string_view inner = text.substr(open + 1, text.size() - 1 - (open + 1));
    if (inner.empty()) return false;
    subset.keys = SplitText(inner, u',');
    return true;
}

// The RangeSubset reader over the variables read once from the information.
class RangeSubsetReader {
  public:
    // The information and the problem list are borrowed and have to outlive the reader.
    RangeSubsetReader(IMultidimensionalInfo* info, bool netcdf, Problems& problems)
        : m_info(info), m_netcdf(netcdf), m_problems(problems), m_variables(ReadMdVariables(info)) {}

    // False after the first problem.
    bool ReadField(std::u16string_view text, IMultidimensionalDefinition* definition,
                   std::u16string& rangeText, bool& handOut) {
        const std::size_t colon = text.find(u':');
        const std::size_t open = text.find(u'[');
        std::u16string_view field = text;
        bool fieldSet = false;
        // A colon marks the interpolation just when it comes before the first bracket, because
        // time keys can hold colons too. In "temp:nearest[time[1]]" the colon is at 4 and the
        // bracket at 12, so the seven characters from 5 are checked.
        if (colon != std::u16string_view::npos && colon > 0 &&
            (open == std::u16string_view::npos || open > colon)) {
            field = text.substr(0, colon);
            fieldSet = true;
            const std::size_t end = open == std::u16string_view::npos ? text.size() : open;
            if (!CheckRangeInterpolation(text.substr(colon + 1, end - colon - 1), m_problems)) return false;
        }
        std::optional<std::u16string_view> axisText;
        if (open != std::u16string_view::npos && open > 0) {
            if (!fieldSet) field = text.substr(0, open);
            // The enclosing brackets: "a[" or a text not closed by "]" is no axis subset.
            if (text.back() != u']' || open + 1 > text.size() - 1) return Fail(u"Invalid Subset");
            axisText = text.substr(open + 1, text.size() - 1 - (open + 1));
        }

        // emptyVar names every variable of a NetCDF answer (an empty variable name) and the
        // first variable otherwise; the first variable's dimensions serve for the checks.
        const MdVariable* variable = nullptr;
        std::u16string name;
        if (EqualsIgnoreAsciiCase(field, u"emptyVar")) {
            if (m_variables.empty()) return Fail(u"Invalid RangeSubset");
            variable = &m_variables.front();
            // With the name left empty, the entries below are tied to no single variable.
            if (!m_netcdf) name = variable->name;
        } else {
            variable = FindMdVariable(m_variables, field);
            if (variable == nullptr) return Fail(u"Invalid RangeSubset");
            name = variable->name;
        }

        if (!axisText) {
            // A field without brackets gets a definition of its own, with one entry that names the
            // variable and no dimension. The shared definition stays as it was, and no selection
            // object is handed out if this is the last field.
            ComPtr<IMultidimensionalDefinition> own = NewMdDefinition();
            AddMdDimension(own.Get(), name, u"", {}, {});
            rangeText = MdQueryText(own.Get());
            handOut = false;
            return true;
        }

        std::vector<std::u16string> subsets;
        if (!SplitAxisSubsets(*axisText, subsets)) return Fail(u"Invalid Subset");
        for (const std::u16string& subset : subsets)
            if (!ReadAxis(*variable, name, subset, definition)) return false;

        if (subsets.size() == 1 && variable->dimensions.size() > 1) {
            AxisSubset only;
            ReadAxisSubset(subsets.front(), only);
            if (IsTimeDimension(only.axis)) AddDefaultSlice(*variable, name, definition);
        }
        // The text is built from the shared definition, so it also covers bracketed fields read
        // before this one, and it replaces the text they left.
        rangeText = MdQueryText(definition);
        handOut = true;
        return true;
    }

  private:
    bool Fail(std::u16string_view locator) {
        m_problems.Add(u"InvalidParameterValue", locator);
        return false;
    }

    // Adds one entry per key, or one entry with the whole value list for a bare axis. Entries made
    // before a failing key stay in the definition, which ReadMdRangeSubset11 then drops.
    bool ReadAxis(const MdVariable& variable, const std::u16string& name, std::u16string_view text,
                  IMultidimensionalDefinition* definition) {
        AxisSubset subset;
        if (!ReadAxisSubset(text, subset)) return Fail(u"Invalid Subset");
        const MdDimension* dimension = FindMdDimension(variable, subset.axis);
        if (dimension == nullptr) return Fail(u"Invalid Subset");
        const bool hasRanges =
            MdFlag(dimension->properties.Get(), RasterDB::c_name_MdInfo_Dimension_HasRanges, true);
        if (subset.keys.empty()) {
            AddMdDimension(definition, name, dimension->name, dimension->values, dimension->values);
            return true;
        }
        std::vector<std::u16string_view> keys = subset.keys;
        bool range = false;
        // A lone time key with a slash is a period: "a/b" gives the keys a and b, and a third
        // part, as in "a/b/c", is ignored. Several keys, or a dimension other than time, are read
        // as single values even with a slash.
        if (keys.size() == 1 && IsTimeDimension(dimension->name)) {
            const std::vector<std::u16string_view> parts = SplitText(keys.front(), u'/');
            if (parts.size() >= 2) {
                keys = {parts[0], parts[1]};
                range = true;
            }
        }
        std::optional<double> upper;
        if (range) {
            // The lookup uses the variable's real name, since name is empty for emptyVar in a
            // NetCDF answer.
            upper = MdKeyValue(m_info, variable.name, dimension->name, keys[1]);
            if (!upper) return Fail(u"Invalid Subset");
        }
        // A period runs through the loop twice, both times with its end as the upper bound. With
        // values 10 to 40 and no range ends, 15/30 adds 15 to 30 and then 30 to 30; 15/50 is
        // refused in the second pass, as 50 exceeds 40.
        for (std::u16string_view key : keys) {
            const std::optional<double> x = MdKeyValue(m_info, variable.name, dimension->name, key);
            if (!x || dimension->values.empty()) return Fail(u"Invalid Subset");
            // The first value and the last end are taken as the lowest and highest points, which
            // needs values in rising order.
            const bool valid = range ? std::max(dimension->values.front(), *x) <=
                                           std::min(*upper, dimension->rangeEnds.empty()
                                                                ? dimension->values.back()
                                                                : dimension->rangeEnds.back())
                                     : MatchesMdValue(*dimension, hasRanges, *x);
            if (!valid) return Fail(u"Invalid Subset");
            AddMdDimension(definition, name, dimension->name, {*x}, {range ? *upper : *x});
        }
        return true;
    }

    // A time slice alone leaves the other dimensions open: the first of them is held at its
    // first value (the whole of it for a NetCDF answer).
    void AddDefaultSlice(const MdVariable& variable, const std::u16string& name,
                         IMultidimensionalDefinition* definition) {
        for (const MdDimension& dimension : variable.dimensions) {
            if (IsTimeDimension(dimension.name) || dimension.values.empty()) continue;
            if (m_netcdf)
                AddMdDimension(definition, name, dimension.name, dimension.values,
                               dimension.rangeEnds.empty() ? dimension.values : dimension.rangeEnds);
            else
                AddMdDimension(definition, name, dimension.name, {dimension.values.front()},
                               {dimension.values.front()});
            return;
        }
    }

    IMultidimensionalInfo* m_info;
    bool m_netcdf;
    Problems& m_problems;
    // FindMdVariable hands out pointers into this vector, so it must not change after
    // construction.
    std::vector<MdVariable> m_variables;
};

}  // namespace

ComPtr<IMultidimensionalDefinition> NewMdDefinition() {
    return CreateHostObject<IMultidimensionalDefinition>(CLSID_MultidimensionalDefinition);
}

void AddMdDimension(IMultidimensionalDefinition* definition, std::u16string_view variable,
                    std::u16string_view dimension, const std::vector<double>& values,
                    const std::vector<double>& upperValues) {
    if (definition == nullptr) return;
    ComPtr<IDimensionDefinition> made = CreateHostObject<IDimensionDefinition>(CLSID_DimensionDefinition);
    if (!made) return;
    zo::BString variableText(variable), dimensionText(dimension);
    made->put_VariableName(variableText.Get());
    made->put_DimensionName(dimensionText.Get());
    // With both lists empty they stay unset and the entry carries just its names; this is how a
    // variable is selected without restricting its values.
    if (!values.empty() || !upperValues.empty()) {
        made->putref_Values(DoubleListOf(values).Get());
        made->putref_UpperValues(DoubleListOf(upperValues).Get());
    }
    definition->Add(made.Get());
}

// An empty text comes back for a null definition and for a failed call alike. The result is a
// copy, because where is released on return.
std::u16string MdQueryText(IUnknown* definition) {
    zo::BString where;
    if (definition == nullptr ||
        FAILED(RasterUtil::ConstructQueryExpression(definition, nullptr, nullptr, nullptr, where.Out())))
        return {};
    return std::u16string(where.View());
}

// The result points into variables and lasts as long as that vector is unchanged. Each variable is
// tried by both names before the next one, so the first in order wins when two match.
const MdVariable* FindMdVariable(const std::vector<MdVariable>& variables, std::u16string_view name) {
    if (name.empty()) return nullptr;
    for (const MdVariable& variable : variables)
        if (EqualsIgnoreAsciiCase(variable.name, name) ||
            EqualsIgnoreAsciiCase(SanitizeCoverageName(variable.name), name))
            return &variable;
    return nullptr;
}

const MdDimension* FindMdDimension(const MdVariable& variable, std::u16string_view name) {
    if (name.empty()) return nullptr;
    for (const MdDimension& dimension : variable.dimensions)
        if (EqualsIgnoreAsciiCase(dimension.name, name)) return &dimension;
    return nullptr;
}

std::optional<double> MdKeyValue(IMultidimensionalInfo* info, std::u16string_view variable,
                                 std::u16string_view dimension, std::u16string_view key) {
    if (info == nullptr || key.empty()) return std::nullopt;
    zo::BString variableText(variable), dimensionText(dimension), keyText(key);
    double value = 0;
    if (FAILED(info->GetDimensionValue(variableText.Get(), dimensionText.Get(), keyText.Get(), &value)) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// With ranges 10 to 15 and 20 to 25, 15 matches and 17 does not: both ends belong to a range. A
// dimension without values matches nothing.
bool MatchesMdValue(const MdDimension& dimension, bool hasRanges, double x) {
    for (std::size_t i = 0; i < dimension.values.size(); ++i) {
        const double v = dimension.values[i];
        if (!hasRanges) {
            // From magnitude 2 upwards neighbouring doubles lie further apart than this tolerance,
            // so there the test is plain equality; it gives slack just for smaller values.
            if (std::fabs(v - x) <= kValueTolerance) return true;
            continue;
        }
        if (v <= x && x <= MdValueEnd(dimension, true, i)) return true;
    }
    return false;
}

void ReadMdRangeSubset11(IMultidimensionalInfo* info, bool hasItemTable, bool netcdf,
                         std::u16string_view text, std::u16string& rangeText,
                         IUnknown** dimensionSelection, Problems& problems) {
    rangeText.clear();
    if (dimensionSelection != nullptr) *dimensionSelection = nullptr;
    if (!hasItemTable || info == nullptr) return;
    RangeSubsetReader reader(info, netcdf, problems);
    ComPtr<IMultidimensionalDefinition> definition = NewMdDefinition();
    if (!definition) return;
    bool handOut = false;
    // Fields are read in order into one definition, and each overwrites rangeText and handOut, so
    // the last field decides both.
    for (std::u16string_view field : SplitText(text, u';'))
        if (!reader.ReadField(field, definition.Get(), rangeText, handOut)) {
            rangeText.clear();
            return;
        }
    // Detach passes the reference to the caller, who has to release it.
    if (handOut && dimensionSelection != nullptr) *dimensionSelection = definition.As<IUnknown>().Detach();
}

HRESULT WCSImageServer::ParseRangeSubset11(LONG coverageIndex, std::u16string_view rangeSubset,
                                           std::u16string& interpolation, ILongList* bands,
                                           std::u16string& rangeText, IUnknown** dimensionSelection,
                                           IStringList* codes, IStringList* locators) {
    ComPtr<IMultidimensionalInfo> info = m_mdInfo.As<IMultidimensionalInfo>();
    if (!info) {
        const HRESULT hr = WCSBaseServer::ParseRangeSubset11(coverageIndex, rangeSubset, interpolation, bands,
                                                             rangeText, dimensionSelection, codes, locators);
        // Bands are validated after an error-free base parse. Problems travel in codes and
        // locators while hr can still be a success, so both are tested.
        if (FAILED(hr) || Problems(codes, locators).Any()) return hr;
        return ValidateBands(coverageIndex, bands, codes, locators);
    }
    Problems problems(codes, locators);
    ComPtr<IUnknown> table;
    if (auto items = m_imageServer.As<IImageServiceItemCatalog>()) items->get_Table(table.Out());
    const bool netcdf = EqualsIgnoreAsciiCase(RequestFormatOf(*this), u"netcdf");
    ReadMdRangeSubset11(info.Get(), table != nullptr, netcdf, rangeSubset, rangeText, dimensionSelection, problems);
    // Request problems do not change the result code; the caller finds them in codes and locators.
    return S_OK;
}
