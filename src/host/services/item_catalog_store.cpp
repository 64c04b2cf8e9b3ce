// The item catalog's SQLite file: writing it, opening it read-only behind an authorizer, and
// searching it.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "host/services/item_catalog.h"
#include "host/services/item_catalog_where.h"

namespace {

// An owned prepared statement.
class Statement {
  public:
    // Accepts exactly one statement: text left over after the first one counts as failure, just
    // like a compile error. Callers must test the object before use, since both cases leave it
    // null.
    Statement(sqlite3* db, const std::string& sql) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_statement, &tail) != SQLITE_OK ||
            (tail != nullptr && *tail != '\0')) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt* Get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

  private:
    sqlite3_stmt* m_statement = nullptr;
};

// SQLite refuses to close a connection that still has unfinalized statements, so each Statement
// must be destroyed before its connection is closed.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// Runs a text of several statements and stops at the first that fails. SQLite allocates the
// message, so it is copied into problem and then freed.
bool Execute(sqlite3* db, const std::string& sql, std::string& problem) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    problem = message ? message : "SQLite failed";
    sqlite3_free(message);
    return false;
}

void BindOptional(sqlite3_stmt* statement, int index, const std::optional<double>& value) {
    // NaN and infinities are stored as NULL, just like a missing value, so they read back as empty
    // and no ordinary comparison selects them.
    if (value && std::isfinite(*value))
        sqlite3_bind_double(statement, index, *value);
    else
        sqlite3_bind_null(statement, index);
}

// The connection of a search may read the catalog's tables and do nothing else.
int Authorize(void*, int action, const char* first, const char*, const char*, const char*) {
    // SQLite asks this while compiling a statement, and a denial makes the compilation fail, so
    // Search sees an empty Statement. Function calls are denied as well, LIKE included, so search
    // SQL that needs one requires a new case here.
    switch (action) {
        case SQLITE_SELECT:
            return SQLITE_OK;
        case SQLITE_READ: {
            const std::string_view table = first ? first : "";
            // The R*Tree reads its own node tables beside the three of the catalog.
            for (std::string_view allowed : {"items", "items_footprint", "catalog_dimensions", "items_footprint_node",
                                             "items_footprint_rowid", "items_footprint_parent"})
                if (table == allowed) return SQLITE_OK;
            return SQLITE_DENY;
        }
        default:
            return SQLITE_DENY;
    }
}

std::optional<double> ColumnValue(sqlite3_stmt* statement, int column) {
    // sqlite3_column_double gives 0 for NULL, so the type is asked first to keep a missing value
    // apart from a real 0.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(statement, column);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    // The pointer is null for NULL and lasts only until the next step, so the text is copied at
    // once. An item written without a variable thus reads back with an empty one.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

ItemCatalog::~ItemCatalog() {
    // The connection is closed before its file is removed. Closing a null connection does nothing,
    // which covers an object that was never fully opened.
    sqlite3_close(m_db);
    if (!m_ownedFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_ownedFile, ignored);
    }
}

// Writes everything in one transaction. An early return closes the connection without COMMIT, so
// the tables are rolled back, but the file itself stays on disk for the caller to remove.
HRESULT ItemCatalog::Write(const std::filesystem::path& file, const std::vector<std::string>& dimensions,
                           const std::vector<CatalogItem>& items, std::string& problem) {
    std::error_code ignored;
    // An old file would make CREATE TABLE fail on its existing tables. A missing one is no error.
    std::filesystem::remove(file, ignored);
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(file.string().c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a connection even when opening fails, so it is owned before the
    // result is checked.
    DbHandle db(opened);
    if (rc != SQLITE_OK) {
        problem = "cannot create the item catalog " + file.string();
        return E_FAIL;
    }
    std::string columns;
    // A dimension "Depth" adds the columns "Depth" and "Depth_End". The inserts below go by
    // position, so this order must match the order of binding.
    for (const auto& dimension : dimensions)
        columns += ", " + QuoteSqlName(dimension) + " REAL, " + QuoteSqlName(dimension + "_End") + " REAL";
    if (!Execute(db.get(),
                 "BEGIN; CREATE TABLE items(\"ItemId\" INTEGER PRIMARY KEY, \"Path\" TEXT NOT NULL, "
                 "\"Band\" INTEGER NOT NULL, \"Variable\" TEXT" + columns +
                     ", \"FootprintXMin\" REAL, \"FootprintYMin\" REAL, \"FootprintXMax\" REAL, "
                     "\"FootprintYMax\" REAL); "
                     "CREATE VIRTUAL TABLE items_footprint USING rtree(\"ItemId\", xmin, xmax, ymin, ymax); "
                     "CREATE TABLE catalog_dimensions(\"Position\" INTEGER PRIMARY KEY, \"Name\" TEXT NOT NULL);",
                 problem))
        return E_FAIL;
    {
        Statement dimension(db.get(), "INSERT INTO catalog_dimensions VALUES (?, ?)");
        if (!dimension) return E_FAIL;
        for (size_t i = 0; i < dimensions.size(); ++i) {
            // A statement that has been stepped must be reset before it takes new bindings; on the
            // first pass this does nothing.
            sqlite3_reset(dimension.Get());
            sqlite3_bind_int64(dimension.Get(), 1, static_cast<sqlite3_int64>(i));
            sqlite3_bind_text(dimension.Get(), 2, dimensions[i].c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(dimension.Get()) != SQLITE_DONE) return E_FAIL;
        }
        // Four leading columns, two per dimension and four corners: two dimensions make 4 + 4 + 4
        // = 12 placeholders. The count must equal the number of columns of the table.
        std::string placeholders = "?, ?, ?, ?";
        for (size_t i = 0; i < dimensions.size() * 2 + 4; ++i) placeholders += ", ?";
        Statement item(db.get(), "INSERT INTO items VALUES (" + placeholders + ")");
        Statement footprint(db.get(), "INSERT INTO items_footprint VALUES (?, ?, ?, ?, ?)");
        if (!item || !footprint) return E_FAIL;
        for (const CatalogItem& entry : items) {
            sqlite3_reset(item.Get());
            // SQLite numbers parameters from 1. The running index follows the column order of
            // CREATE TABLE, so a new column needs its binding at the same place.
            int index = 1;
            sqlite3_bind_int64(item.Get(), index++, entry.id);
            sqlite3_bind_text(item.Get(), index++, entry.path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(item.Get(), index++, entry.band);
            if (entry.variable.empty())
                sqlite3_bind_null(item.Get(), index++);
            else
                sqlite3_bind_text(item.Get(), index++, entry.variable.c_str(), -1, SQLITE_TRANSIENT);
            for (size_t i = 0; i < dimensions.size(); ++i) {
                // An item may carry fewer values than there are dimensions; the rest become NULL.
                BindOptional(item.Get(), index++, i < entry.values.size() ? entry.values[i] : std::nullopt);
                BindOptional(item.Get(), index++, i < entry.rangeEnds.size() ? entry.rangeEnds[i] : std::nullopt);
            }
            for (double corner : {entry.xmin, entry.ymin, entry.xmax, entry.ymax})
                sqlite3_bind_double(item.Get(), index++, corner);
            // A repeated id breaks the primary key and ends the whole write here.
            if (sqlite3_step(item.Get()) != SQLITE_DONE) {
                problem = "item " + std::to_string(entry.id) + " cannot be written: " + sqlite3_errmsg(db.get());
                return E_FAIL;
            }
            sqlite3_reset(footprint.Get());
            sqlite3_bind_int64(footprint.Get(), 1, entry.id);
            // The R*Tree takes minimum and maximum in pairs per axis, unlike the corner order in
            // "items". It refuses a minimum above its maximum, and keeps 32-bit floats, which is
            // why "items" holds the exact corners too.
            sqlite3_bind_double(footprint.Get(), 2, entry.xmin);
            sqlite3_bind_double(footprint.Get(), 3, entry.xmax);
            sqlite3_bind_double(footprint.Get(), 4, entry.ymin);
            sqlite3_bind_double(footprint.Get(), 5, entry.ymax);
            if (sqlite3_step(footprint.Get()) != SQLITE_DONE) {
                problem = "the footprint of item " + std::to_string(entry.id) + " cannot be written";
                return E_FAIL;
            }
        }
    }
    if (!Execute(db.get(), "COMMIT;", problem)) return E_FAIL;
    return S_OK;
}

HRESULT ItemCatalog::Open(const std::filesystem::path& file, bool owned, std::unique_ptr<ItemCatalog>& catalog,
                          std::string& problem) {
    // The constructor is private, so make_unique cannot be used. The caller's pointer is set only
    // on success; on failure this object closes the connection and removes an owned file.
    std::unique_ptr<ItemCatalog> made(new ItemCatalog());
    // Set before anything can fail, so that a scratch file is also removed when opening it goes
    // wrong.
    if (owned) made->m_ownedFile = file;
    if (sqlite3_open_v2(file.string().c_str(), &made->m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem = "cannot open the item catalog " + file.string();
        return E_FAIL;
    }
    {
        // SQLite may open a file without reading it, so a file that is no database can first show
        // itself here.
        Statement names(made->m_db, "SELECT \"Name\" FROM catalog_dimensions ORDER BY \"Position\"");
        if (!names) {
            problem = file.string() + " is no item catalog (it has no table catalog_dimensions)";
            return E_FAIL;
        }
        while (sqlite3_step(names.Get()) == SQLITE_ROW) made->m_dimensions.push_back(ColumnText(names.Get(), 0));
        // Every dimension must have its two columns, so a search names only columns that exist.
        std::string columns;
        for (const auto& dimension : made->m_dimensions)
            columns += ", " + QuoteSqlName(dimension) + ", " + QuoteSqlName(dimension + "_End");
        Statement check(made->m_db, "SELECT \"ItemId\", \"Path\", \"Band\", \"Variable\"" + columns +
                                        ", \"FootprintXMin\" FROM items LIMIT 0");
        Statement footprint(made->m_db, "SELECT \"ItemId\" FROM items_footprint LIMIT 0");
        if (!check || !footprint) {
            problem = file.string() + " lacks columns of an item catalog";
            return E_FAIL;
        }
    }
    // Installed last, so the checks above run without it while every statement Search compiles
    // passes through it.
    sqlite3_set_authorizer(made->m_db, Authorize, nullptr);
    catalog = std::move(made);
    return S_OK;
}

// Builds one SELECT from up to three filters joined by AND. Placeholders are matched by position,
// so each filter must append its conditions and its values in the same order. The result vector is
// emptied first, so refused input leaves no old items in it.
HRESULT ItemCatalog::Search(const CatalogSearch& search, std::vector<CatalogItem>& items) const {
    items.clear();
    // The names handed to the clause compiler as the ones a condition may use; the path, the id
    // and the footprint columns are not among them.
    std::vector<std::string> columns = {"Variable", "Band"};
    for (const auto& dimension : m_dimensions) {
        columns.push_back(dimension);
        columns.push_back(dimension + "_End");
    }
    // The id is qualified because the joined footprint table has a column of the same name.
    std::string sql = "SELECT items.\"ItemId\", \"Path\", \"Band\", \"Variable\"";
    for (const auto& dimension : m_dimensions)
        sql += ", " + QuoteSqlName(dimension) + ", " + QuoteSqlName(dimension + "_End");
    sql += ", \"FootprintXMin\", \"FootprintYMin\", \"FootprintXMax\", \"FootprintYMax\" FROM items";
    std::vector<SqlValue> values;
    std::vector<std::string> conditions;
    if (!search.where.empty()) {
        CompiledClause clause;
        if (!CompileItemWhereClause(search.where, columns, clause)) return E_INVALIDARG;
        // Without the parentheses, a clause "a OR b" followed by AND c would mean a OR (b AND c),
        // and the later filters would not apply to a.
        conditions.push_back("(" + clause.sql + ")");
        values.insert(values.end(), clause.values.begin(), clause.values.end());
    }
    if (!search.images.empty()) {
        std::vector<long long> ids;
        if (!ParseImageIds(search.images, ids)) return E_INVALIDARG;
        std::string list;
        // "3,7" becomes IN (?, ?) with 3 and 7 bound as integers. A list beyond SQLite's parameter
        // limit fails to compile and ends as E_INVALIDARG.
        for (long long id : ids) {
            list += list.empty() ? "?" : ", ?";
            values.emplace_back(id);
        }
        conditions.push_back("items.\"ItemId\" IN (" + list + ")");
    }
    // The JOIN goes straight into the text, while the conditions wait in their vector, because
    // WHERE must come after it.
    if (search.box) {
        const auto& box = *search.box;
        for (double corner : box)
            if (!std::isfinite(corner)) return E_INVALIDARG;
        // The R*Tree narrows the candidates (its corners are rounded outward); the exact
        // footprint decides.
        sql += " JOIN items_footprint ON items_footprint.\"ItemId\" = items.\"ItemId\"";
        // Two boxes meet when each begins before the other ends on both axes. The box {10, 0, 20,
        // 5} is bound as 10, 20, 0, 5, and a footprint with x from 20 to 30 still counts, since
        // touching edges pass.
        conditions.push_back("items_footprint.xmax >= ? AND items_footprint.xmin <= ? AND items_footprint.ymax >= ? "
                             "AND items_footprint.ymin <= ?");
        for (double corner : {box[0], box[2], box[1], box[3]}) values.emplace_back(corner);
        if (search.relation == FootprintRelation::Within) {
            // A footprint inside the box also meets it, so the coarse test above loses none of
            // these. With box x from 10 to 20, a footprint from 10 to 20 is within and one from
            // 9.9 to 20 is not.
            conditions.push_back("\"FootprintXMin\" >= ? AND \"FootprintXMax\" <= ? AND \"FootprintYMin\" >= ? AND "
                                 "\"FootprintYMax\" <= ?");
            for (double corner : {box[0], box[2], box[1], box[3]}) values.emplace_back(corner);
        } else {
            // The same overlap test on the exact corners. A footprint ending at 9.99999999 can be
            // rounded up to 10 in the tree and pass there for a box starting at 10, but it fails
            // here.
            conditions.push_back("\"FootprintXMax\" >= ? AND \"FootprintXMin\" <= ? AND \"FootprintYMax\" >= ? AND "
                                 "\"FootprintYMin\" <= ?");
            for (double corner : {box[0], box[2], box[1], box[3]}) values.emplace_back(corner);
        }
    }
    // With no filter there is no WHERE, and every item is selected.
    for (size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY items.\"ItemId\"";

    Statement statement(m_db, sql);
    if (!statement) return E_INVALIDARG;
    // Each value is bound with its own type, and SQLITE_TRANSIENT makes SQLite copy the text.
    for (size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (const double* number = std::get_if<double>(&values[i]))
            sqlite3_bind_double(statement.Get(), index, *number);
        else if (const long long* id = std::get_if<long long>(&values[i]))
            sqlite3_bind_int64(statement.Get(), index, *id);
        else
            sqlite3_bind_text(statement.Get(), index, std::get<std::string>(values[i]).c_str(), -1, SQLITE_TRANSIENT);
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.Get())) == SQLITE_ROW) {
        CatalogItem item;
        // The counter must follow the order of the SELECT list above exactly; a column added there
        // has to be read at the same place here.
        int column = 0;
        item.id = sqlite3_column_int64(statement.Get(), column++);
        item.path = ColumnText(statement.Get(), column++);
        item.band = sqlite3_column_int(statement.Get(), column++);
        item.variable = ColumnText(statement.Get(), column++);
        for (size_t i = 0; i < m_dimensions.size(); ++i) {
            item.values.push_back(ColumnValue(statement.Get(), column++));
            item.rangeEnds.push_back(ColumnValue(statement.Get(), column++));
        }
        item.xmin = sqlite3_column_double(statement.Get(), column++);
        item.ymin = sqlite3_column_double(statement.Get(), column++);
        item.xmax = sqlite3_column_double(statement.Get(), column++);
        item.ymax = sqlite3_column_double(statement.Get(), column++);
        items.push_back(std::move(item));
    }
    // The loop ends on any result but a row, and only SQLITE_DONE means the end was reached. After
    // E_FAIL, items may hold the rows read so far.
    return rc == SQLITE_DONE ? S_OK : E_FAIL;
}
