#pragma once
// Selection of variables and dimension values on a multidimensional image service: the pieces
// the 1.1.x RangeSubset and the 2.0.1 subset readers share, and the RangeSubset reader itself
// (it needs nothing of the service beyond its information).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/com.h"
#include "host/services/image_interfaces.h"
#include "server/problems.h"
#include "sources/image_md_info.h"

// A new, empty multidimensional definition; null when the host cannot make one.
ComPtr<IMultidimensionalDefinition> NewMdDefinition();
// Appends one dimension definition (variable may be empty).
void AddMdDimension(IMultidimensionalDefinition* definition, std::u16string_view variable,
                    std::u16string_view dimension, const std::vector<double>& values,
                    const std::vector<double>& upperValues);
// The where clause over the item catalog that selects what definition names.
std::u16string MdQueryText(IUnknown* definition);

// The variable a request names by its own name or its sanitised form, without regard to case.
const MdVariable* FindMdVariable(const std::vector<MdVariable>& variables, std::u16string_view name);
const MdDimension* FindMdDimension(const MdVariable& variable, std::u16string_view name);
// The dimension value a key text names; nothing for a text the information cannot read or a
// value that is not finite.
std::optional<double> MdKeyValue(IMultidimensionalInfo* info, std::u16string_view variable,
                                 std::u16string_view dimension, std::u16string_view key);
// True when x is one of the values (within 2.220446049250313e-16), or, with ranges, lies in
// the range [v, e] of one of them.
bool MatchesMdValue(const MdDimension& dimension, bool hasRanges, double x);

// The 1.1.x RangeSubset of a multidimensional service: field subsets "field[:interpolation]"
// followed by axis subsets "axis[key,...]" in brackets. netcdf: the answer is exported as
// NetCDF (emptyVar then names every variable). Without an item table nothing is selected.
void ReadMdRangeSubset11(IMultidimensionalInfo* info, bool hasItemTable, bool netcdf,
                         std::u16string_view text, std::u16string& rangeText,
                         IUnknown** dimensionSelection, Problems& problems);
