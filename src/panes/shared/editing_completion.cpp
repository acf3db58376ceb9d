// Completion of a tab's SQL: the procedure every SQL editor of a tab is given (suggest_sql_names)
// and the lists it is made of. The editor keeps the first 8 entries that match the typed word, so
// the order decides what the user sees:
//
//   context (the word before the one typed)            order
//   FROM JOIN INTO TABLE UPDATE                        tables, keywords, functions
//   , ON BY OR AND SET WHERE SELECT DISTINCT           columns, tables, keywords, functions
//   anything else                                      keywords, functions; when fewer than 8 of
//                                                      them match: columns, tables
//
// The typed names of a database's tables are cached per table list, so a catalog of tens of
// thousands of tables costs one pass per list, not one per keystroke.
#include <algorithm>
#include <unordered_set>

#include "app/cache.h"
#include "app/row_edits.h"
#include "app/tabs.h"
#include "base/message.h"
#include "base/utf8.h"
#include "editor/completion.h"
#include "panes/shared/editing.h"
#include "zevod/dialect.h"
#include "zevod/sql_text.h"

namespace vornel {

const std::string_view SQL_COMPLETION_WORDS[SQL_KEYWORD_COUNT + SQL_FUNCTION_COUNT] = {
    // keywords
    "SELECT", "FROM", "WHERE", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "CROSS", "ON",            //
    "GROUP", "BY", "ORDER", "HAVING", "LIMIT", "OFFSET", "AS", "AND", "OR", "NOT",                  //
    "NULL", "IS", "IN", "LIKE", "BETWEEN", "DISTINCT", "INSERT", "INTO", "VALUES", "UPDATE",        //
    "SET", "DELETE", "CREATE", "TABLE", "ALTER", "DROP", "ADD", "COLUMN", "PRIMARY", "KEY",         //
    "FOREIGN", "REFERENCES", "UNIQUE", "DEFAULT", "CASE", "WHEN", "THEN", "ELSE", "END", "ASC",     //
    "DESC", "UNION", "ALL", "EXISTS", "WITH", "MODIFY", "AUTO_INCREMENT", "TYPE", "INDEX", "VIEW",  //
    "TRUNCATE", "SHOW", "DESCRIBE", "EXPLAIN", "USE", "DATABASE", "IF", "CONSTRAINT", "CHECK",      //
    "TRANSACTION", "BEGIN", "COMMIT", "ROLLBACK", "RETURNING", "TOP",                               //
    // functions
    "COUNT", "SUM", "AVG", "MIN", "MAX", "COALESCE", "LOWER", "UPPER", "LENGTH", "ROUND", "NOW",         //
    "SUBSTR", "SUBSTRING", "CAST", "CONCAT", "IFNULL", "NULLIF", "ABS", "DATE", "YEAR", "MONTH", "DAY",  //
    "TRIM", "REPLACE", "GROUP_CONCAT",                                                                   //
};

int64_t typed_table_names_builds = 0;

namespace {

// Words after which a table name is expected, and words after which a column is.
constexpr std::string_view TABLE_WORDS[] = {"FROM", "JOIN", "INTO", "TABLE", "UPDATE"};
constexpr std::string_view COLUMN_WORDS[] = {",", "ON", "BY", "OR", "AND", "SET", "WHERE", "SELECT", "DISTINCT"};

// The editor shows at most this many entries; a keyword list this long hides everything after it.
constexpr int64_t SHOWN = 8;

bool word_byte(unsigned char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128;
}

bool among(std::string_view word, std::span<const std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string name_key(std::string_view name, bool exact) {
    return exact ? std::string(name) : zevod::uppercase(name);
}

// The cache of typed_table_names: one database at a time.
struct typed_cache_t {
    const connection_database_t* database = nullptr;
    std::string name;
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    int64_t tables_version = -1;
    size_t count = 0;
    std::vector<std::string> typed;
};
typed_cache_t typed_cache;

std::string typed_name(zevod::engine_t engine, const connection_database_t& database,
                       const std::unordered_set<std::string>& names, std::string_view name) {
    const zevod::table_name_t split = zevod::split_table_name(name);
    if (split.ok && !split.schema.empty()) return zevod::catalog_table_name(engine, name);
    const std::string_view table = split.ok ? std::string_view(split.table) : name;
    const std::string_view default_schema = zevod::ENGINES[engine].default_schema;
    if (default_schema.empty() || database.bare_schemas.empty()) return zevod::sql_name(engine, table);
    const bool exact = database.name_case.tables_exact;
    for (const std::string& schema : database.bare_schemas) {
        if (!names.contains(name_key(zevod::schema_table_name(engine, schema, table), exact))) continue;
        if (zevod::p_same_table_name(database.name_case, schema, default_schema)) return zevod::sql_name(engine, table);
        break;
    }
    // Found first in another schema, or in none the path reaches: only the qualified name is sure.
    return zevod::catalog_table_name(engine, name);
}

suggestion_t keyword(std::string_view word, int64_t index) {
    suggestion_t s;
    s.label = word;
    s.detail = index < SQL_KEYWORD_COUNT ? "keyword" : "function";
    s.kind = suggestion_kind_t::KEYWORD;
    return s;
}

// A name the server holds in bytes that aren't UTF-8 has no exact form in an editor's text: it is
// not offered.
bool p_typable_name(std::string_view name) {
    return base::utf8_valid(name);
}

suggestion_t column_suggestion(zevod::engine_t engine, const zevod::column_t& column, std::string_view detail) {
    suggestion_t s;
    s.label = column.name;
    s.detail = detail;
    s.kind = suggestion_kind_t::COLUMN;
    s.insert = zevod::sql_name(engine, column.name);
    return s;
}

}  // namespace

std::span<const std::string> typed_table_names(zevod::engine_t engine, const connection_database_t& database) {
    typed_cache_t& c = typed_cache;
    if (c.database == &database && c.name == database.name && c.engine == engine &&
        c.tables_version == database.tables_version && c.count == database.tables.size())
        return c.typed;
    typed_table_names_builds++;
    c = typed_cache_t{};
    const bool exact = database.name_case.tables_exact;
    std::unordered_set<std::string> names;
    names.reserve(database.tables.size());
    for (const zevod::table_t& table : database.tables) names.insert(name_key(table.name, exact));
    c.typed.reserve(database.tables.size());
    for (const zevod::table_t& table : database.tables)
        c.typed.push_back(typed_name(engine, database, names, table.name));
    c.database = &database;
    c.name = database.name;
    c.engine = engine;
    c.tables_version = database.tables_version;
    c.count = database.tables.size();
    return c.typed;
}

std::vector<std::string_view> table_names(const connection_database_t* database) {
    std::vector<std::string_view> names;
    if (database == nullptr) return names;
    names.reserve(database->tables.size());
    for (const zevod::table_t& table : database->tables) names.push_back(table.name);
    return names;
}

std::string_view p_word_before_cursor(std::string_view text) {
    size_t start = text.size();
    while (start > 0 && word_byte((unsigned char)text[start - 1])) start--;
    if (start < text.size()) return text.substr(start);
    return text.empty() ? text : text.substr(text.size() - 1);
}

bool shows_any(std::span<const suggestion_t> suggestions, std::string_view word) {
    for (const suggestion_t& s : suggestions)
        if (p_suggestion_shows(s.label, word)) return true;
    return false;
}

void add_keywords(std::vector<suggestion_t>& list) {
    for (int64_t i = 0; i < SQL_KEYWORD_COUNT + SQL_FUNCTION_COUNT; i++)
        list.push_back(keyword(SQL_COMPLETION_WORDS[i], i));
}

void add_tables(std::vector<suggestion_t>& list, const suggest_source_t& source) {
    std::unordered_set<std::string_view> seen;
    if (const connection_database_t* database = source.database) {
        const std::span<const std::string> typed = typed_table_names(source.engine, *database);
        for (size_t i = 0; i < database->tables.size(); i++) {
            const zevod::table_t& table = database->tables[i];
            if (!p_typable_name(typed[i])) continue;
            suggestion_t s;
            s.label = table.name;
            if (table.row_count >= 0) s.detail = std::to_string(table.row_count) + " rows";
            s.kind = suggestion_kind_t::TABLE;
            s.insert = typed[i];
            list.push_back(std::move(s));
            // Only the host's own names need checking against the database's.
            if (!source.tables.empty()) seen.insert(table.name);
        }
    }
    for (const std::string& name : source.tables) {
        if (!seen.insert(name).second) continue;
        const zevod::table_name_t split = zevod::split_table_name(name);
        suggestion_t s;
        s.label = name;
        s.kind = suggestion_kind_t::TABLE;
        s.insert = split.ok && !split.schema.empty() ? zevod::catalog_table_name(source.engine, name)
                                                     : zevod::sql_name(source.engine, split.ok ? split.table : name);
        list.push_back(std::move(s));
    }
}

void add_columns(std::vector<suggestion_t>& list, const connection_database_t* database, zevod::engine_t engine,
                 zevod::name_case_t name_case, std::span<const zevod::sql_table_reference_t> references) {
    if (database == nullptr) return;
    const bool any_table = std::any_of(references.begin(), references.end(), [](const zevod::sql_table_reference_t& r) {
        return r.kind == zevod::sql_table_reference_kind_t::TABLE;
    });
    std::unordered_set<std::string_view> added;
    for (const zevod::table_t& table : database->tables) {
        if (any_table && std::none_of(references.begin(), references.end(), [&](const zevod::sql_table_reference_t& r) {
                return reference_is_table(engine, name_case, r, database->name, database->name, table);
            }))
            continue;
        for (const zevod::column_t& column : table.columns)
            if (p_typable_name(column.name) && added.insert(column.name).second)
                list.push_back(column_suggestion(engine, column, table.name));
    }
}

bool suggest_sql_names(void* data, const suggest_context_t& context, std::string_view word, bool forced,
                       std::vector<suggestion_t>& list) {
    const suggest_source_t& source = *static_cast<const suggest_source_t*>(data);
    const tab_t* tab = current_tab();
    if (!forced && !context.after_dot && word.empty()) return true;

    if (context.after_dot) {
        // The qualifier is an alias of the statement, else a table name without schema.
        zevod::sql_table_reference_t named;
        named.alias = named.table = context.qualifier;
        const table_aliases_t aliases = query_table_aliases(tab);
        for (const zevod::sql_table_reference_t& r : aliases.references) {
            if (r.kind != zevod::sql_table_reference_kind_t::TABLE ||
                !zevod::p_same_table_name(source.name_case, r.alias, context.qualifier))
                continue;
            named = r;
            break;
        }
        if (const connection_database_t* database = source.database)
            for (const zevod::table_t& table : database->tables)
                if (reference_is_table(source.engine, source.name_case, named, database->name, database->name, table))
                    for (const zevod::column_t& column : table.columns)
                        if (p_typable_name(column.name))
                            list.push_back(column_suggestion(source.engine, column, column.type_name));
        return aliases.complete || shows_any(list, word);
    }

    std::string_view before = context.before;
    while (!before.empty() &&
           (before.back() == ' ' || before.back() == '\t' || before.back() == '\r' || before.back() == '\n'))
        before.remove_suffix(1);
    const std::string previous = zevod::uppercase(p_word_before_cursor(before));
    if (among(previous, TABLE_WORDS)) {
        add_tables(list, source);
        add_keywords(list);
        return true;
    }
    const bool column_context = among(previous, COLUMN_WORDS);
    if (!column_context) {
        add_keywords(list);
        const int64_t matching = std::count_if(
            list.begin(), list.end(), [&](const suggestion_t& s) { return p_suggestion_shows(s.label, word); });
        // The common case while typing a keyword: nothing after these would be shown.
        if (matching >= SHOWN) return true;
    }
    const table_aliases_t aliases = query_table_aliases(tab);
    add_columns(list, source.database, source.engine, source.name_case, aliases.references);
    add_tables(list, source);
    if (column_context) add_keywords(list);
    return aliases.complete || shows_any(list, word);
}

}  // namespace vornel
