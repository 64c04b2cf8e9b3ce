#pragma once
// The where clauses of the item catalog: the one form the host writes for a multidimensional
// selection, and its compilation into SQL with every value bound as a parameter.
//
// The form: groups joined by " AND ", one group per dimension (in the order the selection
// first names them), each group "(" conditions joined by " OR " ")"; a condition is
// "(" ["Variable" = 'name' AND] "D" <= hi AND ("D_End" > lo OR "D" >= lo) ")" for a dimension D
// (a range [D, D_End) overlaps [lo, hi]), or
// "(" "Variable" = 'name' ")" for a variable alone. Names are double-quoted, texts single-quoted
// (quotes doubled inside), numbers finite in "%.17g".

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/com/types.h"

struct IUnknown;

// A double-quoted SQL name; a quote inside is doubled, so no name ends the quoting early.
std::string QuoteSqlName(std::string_view name);

// The clause of a multidimensional definition. E_INVALIDARG for a null or foreign definition, or
// a bound that is NaN or infinite.
HRESULT BuildItemWhereClause(IUnknown* definition, std::u16string& where);

using SqlValue = std::variant<double, std::string, long long>;

struct CompiledClause {
    std::string sql;  // with "?" for every value
    std::vector<SqlValue> values;
};

// Compiles a clause of the host's form over the known columns; false for anything else.
bool CompileItemWhereClause(std::u16string_view where, const std::vector<std::string>& columns, CompiledClause& out);

// The ids of an images text: comma-separated positive integers (blanks around them allowed);
// false for any other text.
bool ParseImageIds(std::u16string_view images, std::vector<long long>& ids);
