// Writing and compiling the item catalog's where clauses.
#include "host/services/item_catalog_where.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/com/com_guard.h"
#include "host/com/utf.h"
#include "host/core/zo_string.h"
#include "host/services/image_interfaces.h"

namespace {

// Doubling the inner quotes keeps the text in one piece: it's becomes 'it''s', which
// Compiler::Quoted turns back.
std::string QuotedText(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// Seventeen significant digits bring a double back unchanged through strtod. The longest result,
// such as -1.7976931348623157e+308, has 24 characters and fits the buffer.
std::string Number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string Text(IDimensionDefinition& dimension, HRESULT (IDimensionDefinition::*get)(BSTR*)) {
    zo::BString text;
    (dimension.*get)(text.Out());
    return text.ToUtf8();
}

// Conditions inside a group are alternatives, while the groups restrict each other. An empty
// dimension marks the group of conditions on the variable alone.
struct Group {
    std::string dimension;
    std::vector<std::string> conditions;
};

// The conditions of one definition, added to the group of its dimension.
HRESULT AddConditions(IDimensionDefinition& dimension, std::vector<Group>& groups) {
    const std::string variable = Text(dimension, &IDimensionDefinition::get_VariableName);
    const std::string name = Text(dimension, &IDimensionDefinition::get_DimensionName);
    const std::string variablePart = variable.empty() ? "" : QuoteSqlName("Variable") + " = " + QuotedText(variable);
    std::vector<std::string> conditions;
    ComPtr<IDoubleList> values, upperValues;
    dimension.get_Values(values.Out());
    dimension.get_UpperValues(upperValues.Out());
    LONG count = 0, upperCount = 0;
    if (values) values->get_Count(&count);
    if (upperValues) upperValues->get_Count(&upperCount);
    if (!name.empty()) {
        for (LONG i = 0; i < count; ++i) {
            double low = 0;
            values->get_Element(i, &low);
            // A value without an upper partner is a single point. With three values and one upper
            // value, the first is a range and the other two have high equal to low.
            double high = low;
            if (i < upperCount) upperValues->get_Element(i, &high);
            // The compiler accepts finite numbers only. Returning here also leaves the groups
            // untouched, since conditions are added to them only after the loop.
            if (!std::isfinite(low) || !std::isfinite(high)) return E_INVALIDARG;
            // For "Depth" from 10 to 20, an item ranging from 5 to 15 passes because 5 <= 20 and
            // 15 > 10. One from 0 to 10 fails both alternatives, as its end is not above 10 and
            // its start is below 10. A single item at 10 passes through the second alternative.
            std::string condition = variablePart.empty() ? "" : variablePart + " AND ";
            // A range holds its start but not its end, where the next range starts; an item
            // without range (end equal to value) is selected by its value.
            condition += QuoteSqlName(name) + " <= " + Number(high) + " AND (" + QuoteSqlName(name + "_End") + " > " +
                         Number(low) + " OR " + QuoteSqlName(name) + " >= " + Number(low) + ")";
            conditions.push_back("(" + condition + ")");
        }
    }
    // A dimension name without values restricts nothing by itself, so only the variable can still
    // give a condition. With neither, the definition adds nothing.
    if (conditions.empty()) {
        if (variablePart.empty()) return S_OK;
        conditions.push_back("(" + variablePart + ")");
    }
    // Conditions on the variable alone share the empty key even if their definitions name
    // different dimensions. Two definitions for variables A and B thus become alternatives; under
    // separate keys they would be joined by AND, and no item has both variables.
    const std::string key = count > 0 ? name : std::string();
    for (Group& group : groups) {
        if (group.dimension == key) {
            group.conditions.insert(group.conditions.end(), conditions.begin(), conditions.end());
            return S_OK;
        }
    }
    groups.push_back({key, std::move(conditions)});
    return S_OK;
}

// A token of a clause.
enum class Kind { Open, Close, And, Or, Name, Text, Number, Operator, End };
// The default kind is End, so a freshly reset token already means the end of the text. The text
// field serves names, texts and operators, the number field only numbers.
struct Token {
    Kind kind = Kind::End;
    std::string text;
    double number = 0;
};

// A recursive descent parser with one token of lookahead that writes the SQL while it reads. Each
// parsing method starts with m_token on its first token and, on success, leaves it on the first
// token after its part. The text and columns are not copied, so they must outlive the compiler.
class Compiler {
  public:
    Compiler(std::string_view text, const std::vector<std::string>& columns, CompiledClause& out)
        : m_text(text), m_columns(columns), m_out(out) {}

    // Requiring End at the finish rejects leftovers, such as a second closing parenthesis. An
    // empty text fails too, because Factor needs a name or an opening parenthesis.
    bool Run() {
        if (!Next() || !Expression(0)) return false;
        return m_token.kind == Kind::End;
    }

  private:
    // Bounds the recursion, and with it the stack that a deeply nested text can use: 64 open
    // parentheses pass, the 65th fails.
    static constexpr int kMaxDepth = 64;

    // OR is handled here and AND one level down in Term, so AND binds tighter, as it does in SQL.
    bool Expression(int depth) {
        if (depth > kMaxDepth || !Term(depth)) return false;
        while (m_token.kind == Kind::Or) {
            m_out.sql += " OR ";
            if (!Next() || !Term(depth)) return false;
        }
        return true;
    }
    bool Term(int depth) {
        if (!Factor(depth)) return false;
        while (m_token.kind == Kind::And) {
            m_out.sql += " AND ";
            if (!Next() || !Factor(depth)) return false;
        }
        return true;
    }
    // Either a parenthesised expression or a comparison in the fixed order name, operator, value.
    // A value on the left or a column on the right is refused.
    bool Factor(int depth) {
        if (m_token.kind == Kind::Open) {
            m_out.sql += "(";
            if (!Next() || !Expression(depth + 1) || m_token.kind != Kind::Close) return false;
            m_out.sql += ")";
            return Next();
        }
        if (m_token.kind != Kind::Name) return false;
        bool known = false;
        // A column name cannot be bound as a parameter, so it reaches the SQL only if it equals a
        // known column exactly, including case.
        for (const auto& column : m_columns) known = known || column == m_token.text;
        if (!known) return false;
        m_out.sql += QuoteSqlName(m_token.text);
        if (!Next() || m_token.kind != Kind::Operator) return false;
        // The value leaves a "?" and goes into the values list, in the same left-to-right order:
        // "Depth" <= 20 gives "Depth" <= ? and the value 20.
        m_out.sql += " " + m_token.text + " ?";
        if (!Next()) return false;
        if (m_token.kind == Kind::Number)
            m_out.values.emplace_back(m_token.number);
        else if (m_token.kind == Kind::Text)
            m_out.values.emplace_back(m_token.text);
        else
            return false;
        return Next();
    }

    // Reads one token into m_token. The end of the text counts as success with kind End; false
    // means unreadable input.
    bool Next() {
        while (m_position < m_text.size() && m_text[m_position] == ' ') ++m_position;
        m_token = Token();
        if (m_position >= m_text.size()) return true;
        const char c = m_text[m_position];
        if (c == '(' || c == ')') {
            m_token.kind = c == '(' ? Kind::Open : Kind::Close;
            ++m_position;
            return true;
        }
        if (c == '"' || c == '\'') return Quoted(c);
        if (c == '<' || c == '>' || c == '=') {
            m_token.kind = Kind::Operator;
            m_token.text = c;
            ++m_position;
            // Only < and > may take a following =. In "==" the second sign becomes an operator of
            // its own, which Factor refuses where it expects a value.
            if (c != '=' && m_position < m_text.size() && m_text[m_position] == '=') {
                m_token.text += '=';
                ++m_position;
            }
            return true;
        }
        // The blank must follow the keyword, but it is left for the next call to skip.
        if (m_text.compare(m_position, 4, "AND ") == 0) {
            m_token.kind = Kind::And;
            m_position += 3;
            return true;
        }
        if (m_text.compare(m_position, 3, "OR ") == 0) {
            m_token.kind = Kind::Or;
            m_position += 2;
            return true;
        }
        // A number: the characters "%.17g" writes, read back whole.
        size_t end = m_position;
        while (end < m_text.size() && std::string_view("0123456789+-.eE").find(m_text[end]) != std::string_view::npos)
            ++end;
        if (end == m_position) return false;
        // The copy gives strtod the terminating null that a view lacks. Text such as "1-2" is
        // gathered whole but stops strtod early, and "1e999" becomes infinite, so both fail.
        const std::string number(m_text.substr(m_position, end - m_position));
        char* stop = nullptr;
        const double value = std::strtod(number.c_str(), &stop);
        if (stop != number.c_str() + number.size() || !std::isfinite(value)) return false;
        m_token.kind = Kind::Number;
        m_token.number = value;
        m_position = end;
        return true;
    }

    // A doubled quote stands for one quote and the scan goes on; a lone one ends the token.
    // Without a closing quote the result is false and m_position does not move.
    bool Quoted(char quote) {
        std::string text;
        for (size_t i = m_position + 1; i < m_text.size(); ++i) {
            if (m_text[i] != quote) {
                text += m_text[i];
                continue;
            }
            if (i + 1 < m_text.size() && m_text[i + 1] == quote) {
                text += quote;
                ++i;
                continue;
            }
            m_token.kind = quote == '"' ? Kind::Name : Kind::Text;
            m_token.text = std::move(text);
            m_position = i + 1;
            return true;
        }
        return false;
    }

    std::string_view m_text;
    const std::vector<std::string>& m_columns;
    CompiledClause& m_out;
    size_t m_position = 0;
    Token m_token;
};

}  // namespace

std::string QuoteSqlName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The clause is cleared first and assigned last, so it is empty after a failure.
HRESULT BuildItemWhereClause(IUnknown* definition, std::u16string& where) {
    where.clear();
    ComPtr<IMultidimensionalDefinition> dimensions;
    if (definition == nullptr || FAILED(QueryInterfaceAs(definition, dimensions.Out())) || !dimensions)
        return E_INVALIDARG;
    LONG count = 0;
    dimensions->get_Count(&count);
    std::vector<Group> groups;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDimensionDefinition> dimension;
        if (FAILED(dimensions->get_Element(i, dimension.Out())) || !dimension) continue;
        HRESULT hr = AddConditions(*dimension, groups);
        if (FAILED(hr)) return hr;
    }
    std::string clause;
    for (const Group& group : groups) {
        std::string joined;
        // Two depths and one time give ((depth 1) OR (depth 2)) AND ((time 1)), each inner pair
        // being one condition.
        for (const auto& condition : group.conditions) joined += (joined.empty() ? "" : " OR ") + condition;
        clause += (clause.empty() ? "(" : " AND (") + joined + ")";
    }
    where = Utf8ToUtf16(clause);
    // A definition that restricts nothing succeeds with an empty clause, which
    // CompileItemWhereClause would refuse, so a caller has to tell that case apart.
    return S_OK;
}

// Clears the output again on failure, because the compiler may have written part of the SQL and
// values by then.
bool CompileItemWhereClause(std::u16string_view where, const std::vector<std::string>& columns, CompiledClause& out) {
    out = CompiledClause();
    const std::string text = Utf16ToUtf8(where);
    Compiler compiler(text, columns, out);
    if (!compiler.Run()) {
        out = CompiledClause();
        return false;
    }
    return true;
}

// After false, ids may still hold the numbers read before the bad one: "3,x" leaves 3.
bool ParseImageIds(std::u16string_view images, std::vector<long long>& ids) {
    ids.clear();
    const std::string text = Utf16ToUtf8(images);
    size_t start = 0;
    // Start may equal the size, so that the piece after a trailing comma is looked at too: "1,"
    // fails on its empty second piece, and an empty text on its first.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        size_t first = start, last = end;
        while (first < last && text[first] == ' ') ++first;
        while (last > first && text[last - 1] == ' ') --last;
        // Eighteen digits stay below the long long limit of about 9.2e18, so the sum below cannot
        // overflow. Leading zeros count towards the eighteen.
        if (first == last || last - first > 18) return false;
        long long id = 0;
        for (size_t i = first; i < last; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            id = id * 10 + (text[i] - '0');
        }
        if (id < 1) return false;
        ids.push_back(id);
        start = end + 1;
    }
    return !ids.empty();
}
