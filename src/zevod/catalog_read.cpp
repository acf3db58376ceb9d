// Catalog reading (see catalog_read.h). The batch's result sets are read by column position:
//
//   set  holds         columns
//   0    tables        schema, table, row estimate[, partitioning, transactional (MariaDB)]
//   1    columns       schema, table, column, data type, length, precision, scale, nullable,
//                      auto-increment, underlying type, extra definition, collation, default
//                      constraint name, in another index, generated clause[, the schema of a user
//                      type the search path doesn't reach (PostgreSQL)]
//   2    keys          schema, table, column, primary, key column count, key name, place (from 1)
//                      [, not-null-filtered unique index, plain unique index]
//   3    foreign keys  schema, table, column, referenced schema, table, column, name, delete, update
//                      [, key number where keys have no name (SQLite)]
//   4    name case     one row: tables exact, columns exact[, the server writes names in the texts of
//                      this batch in double quotes (MariaDB and MySQL: the session's ANSI_QUOTES), it
//                      qualifies some functions with their schema (MariaDB: the session's ORACLE), the
//                      session reads strings without backslash escapes (NO_BACKSLASH_ESCAPES)]
//   5    functions     schema, function name
//   6    indexes       schema, table, column, index name, place (from 1), index column count
//                      [, held by the model: "0" for an index of the server's alone (PostgreSQL)]
//   7    checks        schema, table, column whose own CHECK it is (empty: the table's), name,
//                      expression (MariaDB only)
//   8    definitions   schema, table, stored SQL, is the table's own CREATE TABLE (SQLite only)
//
// The last two are in the batch only where the engine has their texts, and no engine has both: an
// eighth set is the definitions where the engine keeps CREATE texts, else the CHECKs.
// The texts the server writes (types, defaults, generated columns, CHECKs, partitioning) always
// escape with backslashes, whatever the session's NO_BACKSLASH_ESCAPES, so that under that mode
// the session itself misreads them; under ANSI_QUOTES their names come in double quotes, and under
// ORACLE some functions come qualified by their schema. The reader spells them as the session
// reads them: names in backticks and functions unqualified in every mode, and strings without
// backslash escapes where the session has none. Readers of the model (the DDL parser, the plan's
// restated columns) read them, with the user's own texts, by the session's rules.
// A flag cell is true only when its text is "1". Rows that name a schema not asked for, a table
// not listed in set 0 or a column not listed in set 1 are skipped.
#include "zevod/catalog_read.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "base/message.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect.h"
#include "zevod/dialect_catalog.h"
#include "zevod/engines/mariadb/mariadb_definitions.h"
#include "zevod/engines/mssql/mssql_definitions.h"
#include "zevod/engines/postgres/postgres_catalog.h"
#include "zevod/engines/postgres/postgres_columns.h"
#include "zevod/engines/postgres/postgres_definitions.h"
#include "zevod/engines/sqlite/sqlite_definitions.h"
#include "zevod/name_bytes.h"
#include "zevod/schema.h"
#include "zevod/schema_resolve.h"
#include "zevod/sql_text.h"
#include "zevod/worker.h"

namespace zevod {

std::string column_type_name(engine_t engine, std::string_view data_type, std::string_view length,
                             std::string_view precision, std::string_view scale, std::string_view underlying,
                             std::string_view type_schema) {
    switch (ENGINES[engine].protocol) {
        case protocol_t::POSTGRES:
            return postgres_column_type_name(data_type, length, precision, scale, underlying, type_schema);
        case protocol_t::MSSQL:
            return mssql_column_type_name(data_type, length, precision, scale);
        case protocol_t::MARIADB:
        case protocol_t::SQLITE:
            break;
    }
    return std::string(data_type);
}

//============================================================================================
// read_catalog
//============================================================================================

namespace {

constexpr int64_t SET_TABLES = 0, SET_COLUMNS = 1, SET_KEYS = 2, SET_FOREIGN_KEYS = 3, SET_NAME_CASE = 4,
                  SET_FUNCTIONS = 5, SET_INDEXES = 6, SET_CHECKS = 7, SET_DEFINITIONS = 8;

// The kind of the result set at `place` in a batch of the engine.
int64_t set_kind(engine_t engine, size_t place) {
    if (place < SET_CHECKS) return (int64_t)place;
    return ENGINES[engine].columns_from_create_text ? SET_DEFINITIONS : SET_CHECKS;
}

// A base-10 integer filling the whole text; false for anything else.
bool read_number(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

int64_t number_or(std::string_view text, int64_t fallback) {
    int64_t n = 0;
    return read_number(text, n) ? n : fallback;
}

// One reply in the making with a lookup from table name to its place in `tables`.
struct target_t {
    reply_t* reply = nullptr;
    std::unordered_map<std::string, size_t> places;
};

// A foreign-key row: its table, which key of the table it belongs to, and its column.
struct foreign_key_row_t {
    const reply_t* reply = nullptr;
    table_t* table = nullptr;
    std::string key;
    int64_t column = 0;
};

struct reader_t {
    engine_t engine;
    name_case_t name_case;
    server_spelling_t spelling;  // how the server spelled the batch's texts
    std::span<const std::string> schemas;
    std::vector<target_t> targets;
    const result_t* set = nullptr;
    int64_t row = 0;
    std::vector<foreign_key_row_t> foreign_key_rows;  // in the order read

    std::string_view cell(int64_t column) const {
        if (column >= (int64_t)set->columns.size()) return {};
        cell_value_t value = read_result_cell(*set, row, column);
        return value.is_null ? std::string_view() : value.text;
    }
    bool flag(int64_t column) const { return cell(column) == "1"; }
    // A cell holding SQL the server wrote, with its names in the engine's own quotes.
    std::string sql_cell(int64_t column) const { return plain_server_sql(engine, cell(column), spelling); }
    int64_t columns() const { return (int64_t)set->columns.size(); }

    target_t* target() {
        if (ENGINES[engine].has_schemas) return &targets[0];
        std::string_view schema = cell(0);
        for (size_t i = 0; i < schemas.size() && i < targets.size(); i++)
            if (p_same_table_name(name_case, schemas[i], schema)) return &targets[i];
        return nullptr;
    }
    table_t* table(target_t& t) {
        auto found = t.places.find(schema_table_name(engine, cell(0), cell(1)));
        return found == t.places.end() ? nullptr : &t.reply->tables[found->second];
    }
    column_t* column(table_t& table) {
        std::string_view name = cell(2);
        for (column_t& c : table.columns)
            if (c.name == name) return &c;
        return nullptr;
    }
};

// The entry named `name` in `keys`, or a new one with `count` unfilled column names.
unique_key_t& key_named(std::vector<unique_key_t>& keys, std::string_view name, int64_t count) {
    for (unique_key_t& key : keys)
        if (key.name == name) return key;
    unique_key_t& key = keys.emplace_back();
    key.name = std::string(name);
    key.columns.resize((size_t)std::clamp<int64_t>(count, 0, 4096));
    return key;
}

void place_in_key(unique_key_t& key, int64_t place, std::string_view column) {
    if (place >= 0 && place < (int64_t)key.columns.size()) key.columns[(size_t)place] = std::string(column);
}

// The rules a session under `spelling` reads the model's texts with (plain_server_sql spells them so).
sql_rules_t spelled_rules(engine_t engine, server_spelling_t spelling) {
    sql_rules_t rules = ENGINES[engine].rules;
    if (spelling.no_backslash_escapes) rules.backslash_escapes = false;
    return rules;
}

// The one column of the table the expression names (the server quotes every name in it); null
// when it names none, several, or one the table doesn't have.

const column_t* only_column_named(engine_t engine, const table_t& table, std::string_view expression,
                                  name_case_t name_case, server_spelling_t spelling) {
    sql_rules_t rules = spelled_rules(engine, spelling);
    sql_code_tokens_t tokens = sql_code_tokens(expression, rules);
    const column_t* found = nullptr;
    for (size_t i = 0; i < tokens.texts.size(); i++) {
        if (tokens.kinds[i] != sql_token_kind_t::NAME) continue;
        const column_t* c = p_find_live_column(table, unquote_sql_name(tokens.texts[i], tokens.kinds[i]), name_case);
        if (!c || (found && found != c)) return nullptr;
        found = c;
    }
    return found;
}

void read_row(reader_t& r, int64_t set) {
    target_t* target = r.target();
    if (!target) return;
    if (set == SET_TABLES) {
        table_t& table = target->reply->tables.emplace_back();
        table.name = schema_table_name(r.engine, r.cell(0), r.cell(1));
        int64_t rows = number_or(r.cell(2), -1);
        table.row_count = rows < 0 ? -1 : rows;
        table.partitioning = r.sql_cell(3);
        table.transactional = r.cell(4) != "0";
        table.default_collation = std::string(r.cell(5));
        target->places.emplace(table.name, target->reply->tables.size() - 1);
        return;
    }
    if (set == SET_FUNCTIONS) {
        target->reply->functions.emplace_back(r.cell(1));
        return;
    }
    table_t* table = r.table(*target);
    if (!table) return;
    if (set == SET_COLUMNS) {
        column_t& c = table->columns.emplace_back();
        c.name = std::string(r.cell(2));
        c.type_name = column_type_name(r.engine, r.sql_cell(3), r.cell(4), r.cell(5), r.cell(6), r.cell(9), r.cell(15));
        c.text_type = parse_column_type(c.type_name, r.engine, spelled_rules(r.engine, r.spelling));
        c.nullable = r.flag(7);
        c.auto_increment = r.flag(8);
        c.extra_definition = r.sql_cell(10);
        c.collation = std::string(r.cell(11));
        c.default_name = std::string(r.cell(12));
        c.indexed = r.flag(13);
        c.generated = r.sql_cell(14);
        c.strings_without_escapes = r.spelling.no_backslash_escapes;
        return;
    }
    if (set == SET_CHECKS) {
        // A column's own CHECK is named after the column when made; RENAME COLUMN leaves it the old
        // name. Such a one belongs to the one column its expression names, when it names only one;
        // otherwise it is read as the table's.
        std::string expression = r.sql_cell(4);
        const column_t* owner = r.cell(2).empty() ? nullptr : p_find_live_column(*table, r.cell(2), r.name_case);
        if (!owner && !r.cell(2).empty())
            owner = only_column_named(r.engine, *table, expression, r.name_case, r.spelling);
        if (owner)
            table->columns[(size_t)(owner - table->columns.data())].check = std::move(expression);
        else
            table->checks.push_back({std::string(r.cell(3)), std::move(expression)});
        return;
    }
    if (set == SET_DEFINITIONS) {
        if (r.flag(3))
            table->definition = std::string(r.cell(2));
        else
            table->remade_with.emplace_back(r.cell(2));
        return;
    }
    column_t* column = r.column(*table);
    if (!column) return;
    switch (set) {
        case SET_KEYS:
            if (r.flag(3)) {
                // SQLite's table_info reports key columns declared without NOT NULL (and an
                // INTEGER PRIMARY KEY, the rowid) as nullable; the model, like the DDL parser,
                // holds a primary-key column as never null on every engine.
                column->primary_key = true;
                column->nullable = false;
                column->key_place = number_or(r.cell(6), 0);
                table->primary_key_name = std::string(r.cell(5));
            } else if (r.cell(4) == "1") {
                column->unique = true;
                if (r.columns() >= 8) column->unique_index = r.flag(7);
                if (r.columns() >= 9) column->unique_plain_index = r.flag(8);
                column->unique_constraint_name = std::string(r.cell(5));
            } else {
                unique_key_t& key = key_named(table->unique_keys, r.cell(5), number_or(r.cell(4), 0));
                place_in_key(key, number_or(r.cell(6), 0) - 1, column->name);
                if (r.columns() >= 8) key.index = r.flag(7);
                if (r.columns() >= 9) key.plain_index = r.flag(8);
            }
            break;
        case SET_FOREIGN_KEYS:
            // A second key over the column: SQLite names no key, so any second row is one.
            if (column->foreign_key && (r.cell(6).empty() || column->foreign_key_name != r.cell(6)))
                table->foreign_keys_unheld = true;
            column->references = reference_text(schema_table_name(r.engine, r.cell(3), r.cell(4)), r.cell(5));
            column->foreign_key_name = std::string(r.cell(6));
            column->foreign_key = !column->references.empty();
            column->on_delete = reference_action_of(r.engine, r.cell(7));
            column->on_update = reference_action_of(r.engine, r.cell(8));
            // SQLite names no key: its rows carry the key's number in a tenth cell.
            r.foreign_key_rows.push_back({target->reply, table, std::string(r.cell(r.columns() > 9 ? 9 : 6)),
                                          (int64_t)(column - table->columns.data())});
            break;
        case SET_INDEXES: {
            // An index the model can't hold (a seventh cell of "0") lists the columns it uses.
            if (r.columns() >= 7 && !r.flag(6)) {
                key_named(table->unheld_indexes, r.cell(3), 0).columns.push_back(column->name);
                break;
            }
            unique_key_t& index = key_named(table->indexes, r.cell(3), number_or(r.cell(5), 0));
            place_in_key(index, number_or(r.cell(4), 0) - 1, column->name);
            break;
        }
        default:
            break;
    }
}

// Keys with a place no row filled are not keys the model can show.
void drop_incomplete_keys(std::vector<unique_key_t>& keys) {
    std::erase_if(keys, [](const unique_key_t& key) {
        for (const std::string& name : key.columns)
            if (name.empty()) return true;
        return false;
    });
}

// Marks the tables whose foreign keys the schema text would pair otherwise than the catalog
// groups them (two keys to one key of several columns whose columns interleave, a key over
// several columns to no key): the model can't hold those keys as the server has them. Keys to a
// table not in the list are left out of the comparison; the text can't follow them either way.
// The rows come in whatever order the server sorted them (a case-blind collation mixes the rows
// of tables whose names differ in case): they are grouped by table and by key, never by where
// they stand.
void mark_unpaired_foreign_keys(std::vector<table_t>& tables, std::span<const foreign_key_row_t> rows,
                                name_case_t name_case) {
    std::span<const table_t> list(tables);
    name_index_t index = index_names(list, !name_case.tables_exact);
    // A referenced table's columns by name and its keys of several columns, made once however
    // many tables point at it.
    struct referenced_t {
        bool made = false;
        // The first column of each exact name, for a wide table; a narrow one is searched.
        std::unordered_map<std::string_view, int64_t> columns;
        std::vector<std::vector<int64_t>> keys;
    };
    constexpr size_t SEARCHED = 32;
    std::vector<referenced_t> targets(tables.size());
    auto column_of = [&](const table_t& table, const referenced_t& t, std::string_view name) -> int64_t {
        if (table.columns.size() > SEARCHED) {
            auto found = t.columns.find(name);
            if (found != t.columns.end()) return found->second;
        } else {
            for (size_t k = 0; k < table.columns.size(); k++)
                if (table.columns[k].name == name) return (int64_t)k;
        }
        for (size_t k = 0; k < table.columns.size(); k++)
            if (p_same_column_name(name_case, table.columns[k].name, name)) return (int64_t)k;
        return -1;
    };
    auto referenced = [&](int64_t p) -> const referenced_t& {
        referenced_t& t = targets[(size_t)p];
        if (t.made) return t;
        t.made = true;
        const table_t& table = tables[(size_t)p];
        if (table.columns.size() > SEARCHED)
            for (size_t k = 0; k < table.columns.size(); k++) t.columns.emplace(table.columns[k].name, (int64_t)k);
        std::vector<int64_t> primary = primary_key_order(table);
        if (primary.size() > 1) t.keys.push_back(std::move(primary));
        for (const unique_key_t& u : table.unique_keys) {
            std::vector<int64_t> key;
            for (const std::string& name : u.columns) key.push_back(column_of(table, t, name));
            if (key.size() > 1 && std::find(key.begin(), key.end(), -1) == key.end()) t.keys.push_back(std::move(key));
        }
        return t;
    };
    auto keys_of = [&](int64_t p) { return referenced(p).keys; };

    std::vector<std::vector<size_t>> rows_of(tables.size());
    for (size_t i = 0; i < rows.size(); i++) rows_of[(size_t)(rows[i].table - tables.data())].push_back(i);
    for (size_t t = 0; t < tables.size(); t++) {
        table_t& table = tables[t];
        std::vector<size_t>& mine = rows_of[t];
        if (mine.empty() || table.foreign_keys_unheld) continue;
        std::vector<arrow_target_t> arrows(table.columns.size());
        for (size_t k = 0; k < table.columns.size(); k++) {
            reference_split_t split = split_reference_text(table.columns[k].references);
            if (!split.ok) continue;
            int64_t p = find_name(index, list, split.table_text);
            int64_t q = p < 0 ? -1 : column_of(tables[(size_t)p], referenced(p), split.column);
            if (q >= 0) arrows[k] = {p, q};
        }
        std::vector<std::vector<int64_t>> text_groups;
        group_arrows(arrows, keys_of, text_groups);
        std::stable_sort(mine.begin(), mine.end(), [&](size_t a, size_t b) { return rows[a].key < rows[b].key; });
        std::vector<std::vector<int64_t>> catalog_groups;
        for (size_t i = 0; i < mine.size(); i++) {
            if (i == 0 || rows[mine[i]].key != rows[mine[i - 1]].key) catalog_groups.emplace_back();
            catalog_groups.back().push_back(rows[mine[i]].column);
        }
        std::erase_if(catalog_groups, [&](const std::vector<int64_t>& g) {
            return g.size() < 2 ||
                   std::any_of(g.begin(), g.end(), [&](int64_t k) { return arrows[(size_t)k].table < 0; });
        });
        for (std::vector<std::vector<int64_t>>* groups : {&text_groups, &catalog_groups}) {
            for (std::vector<int64_t>& g : *groups) std::sort(g.begin(), g.end());
            std::sort(groups->begin(), groups->end());
        }
        if (text_groups != catalog_groups) {
            table.foreign_keys_unheld = true;
            table.foreign_keys_unpaired = true;
        }
    }
}

void fail_all(std::span<reply_t* const> replies, std::string_view error) {
    for (reply_t* reply : replies) reply->error = std::string(error);
}

}  // namespace

bool read_catalog(connection_t& connection, std::span<const std::string> schemas, std::span<reply_t* const> replies) {
    if (replies.empty()) base::fatal("read_catalog needs at least one reply.");
    engine_t engine = connection.engine;
    server_version_t version = p_parse_server_version(p_connection_common(connection).server_version).version;
    const bool names_as_bytes = ENGINES[engine].protocol == protocol_t::POSTGRES && postgres_p_sql_ascii(connection);
    catalog_batch_t q = names_as_bytes ? postgres_catalog_queries(true) : catalog_queries(engine, schemas, version);
    std::string batch = base::message("%;%;%;%;%;%;%", q.tables_sql, q.columns_sql, q.keys_sql, q.foreign_keys_sql,
                                      q.name_case_sql, q.functions_sql, q.indexes_sql);
    size_t expected = 7;
    for (const std::string* text : {&q.checks_sql, &q.definitions_sql}) {
        if (text->empty()) continue;
        batch = base::message("%;%", batch, *text);
        expected++;
    }

    std::vector<result_t> sets;
    // Names and stored texts come as the bytes the server holds, whatever their encoding: they are
    // what is sent back to name the objects, and where shown they are escaped (name_text).
    text_bytes_scope_t bytes;
    result_t last = raw_query(connection, batch, 0, nullptr, &sets, 0, CATALOG_ROW_BOUND);
    sets.push_back(std::move(last));
    struct freed_t {
        std::vector<result_t>& sets;
        ~freed_t() {
            for (result_t& r : sets) free_result(r);
        }
    } freed{sets};
    if (names_as_bytes) postgres_catalog_bytes_from_hex(sets);

    return read_catalog_sets(engine, schemas, sets, expected, replies);
}

bool read_catalog_sets(engine_t engine, std::span<const std::string> schemas, std::span<const result_t> sets,
                       size_t expected, std::span<reply_t* const> replies) {
    if (replies.empty()) base::fatal("read_catalog needs at least one reply.");
    for (const result_t& r : sets)
        if (r.kind == result_kind_t::ERROR) {
            fail_all(replies, r.error);
            return false;
        }
    if (sets.size() != expected || sets[SET_NAME_CASE].row_count != 1 || sets[SET_NAME_CASE].columns.size() < 2) {
        fail_all(replies, base::message("The catalog batch did not return its % result sets.", (int64_t)expected));
        return false;
    }

    reader_t r{engine, {}, {}, schemas, {}, nullptr, 0, {}};
    r.set = &sets[SET_NAME_CASE];
    r.name_case.tables_exact = r.flag(0);
    r.name_case.columns_exact = r.flag(1);
    r.spelling.double_quoted_names = r.flag(2);
    r.spelling.schema_qualified_functions = r.flag(3);
    r.spelling.no_backslash_escapes = r.flag(4);
    for (reply_t* reply : replies) {
        reply->name_case = r.name_case;
        r.targets.push_back({reply, {}});
        for (size_t i = 0; i < reply->tables.size(); i++) r.targets.back().places.emplace(reply->tables[i].name, i);
    }
    for (size_t set = 0; set < sets.size(); set++) {
        int64_t kind = set_kind(engine, set);
        if (kind == SET_NAME_CASE || sets[set].kind != result_kind_t::ROWS) continue;
        r.set = &sets[set];
        for (r.row = 0; r.row < r.set->row_count; r.row++) read_row(r, kind);
    }

    for (reply_t* reply : replies)
        for (table_t& table : reply->tables) {
            drop_incomplete_keys(table.unique_keys);
            drop_incomplete_keys(table.indexes);
            if (ENGINES[engine].columns_from_create_text) read_columns_in_table_sql(engine, table, r.name_case);
            drop_foreign_key_indexes(engine, table, r.name_case);
        }
    for (reply_t* reply : replies) {
        std::vector<foreign_key_row_t> rows;
        for (const foreign_key_row_t& row : r.foreign_key_rows)
            if (row.reply == reply) rows.push_back(row);
        if (!rows.empty()) mark_unpaired_foreign_keys(reply->tables, rows, r.name_case);
    }
    return true;
}

std::string plain_server_sql(engine_t engine, std::string_view text, server_spelling_t spelling) {
    if (!spelling.double_quoted_names && !spelling.schema_qualified_functions && !spelling.no_backslash_escapes)
        return std::string(text);
    sql_rules_t rules = ENGINES[engine].rules;
    if (spelling.double_quoted_names) rules.double_quote_strings = false;
    sql_code_tokens_t tokens = sql_code_tokens(text, rules);
    const std::vector<std::string_view>& t = tokens.texts;
    std::string out;
    size_t copied = 0;  // bytes of the text already in `out`
    auto replace = [&](size_t first, size_t last, std::string_view with) {
        size_t from = (size_t)(t[first].data() - text.data());
        out.append(text.substr(copied, from - copied)).append(with);
        copied = (size_t)(t[last].data() - text.data()) + t[last].size();
    };
    for (size_t i = 0; i < t.size(); i++) {
        // "mariadb_schema.concat(": the function as the server reads it outside ORACLE's own.
        if (spelling.schema_qualified_functions && tokens.kinds[i] == sql_token_kind_t::WORD &&
            p_equal_ignore_case(t[i], "mariadb_schema") && i + 2 < t.size() && t[i + 1] == "." &&
            tokens.kinds[i + 2] == sql_token_kind_t::WORD && (i == 0 || t[i - 1] != ".")) {
            replace(i, i + 1, {});
            i++;
            continue;
        }
        if (spelling.double_quoted_names && tokens.kinds[i] == sql_token_kind_t::NAME && t[i][0] == '"')
            replace(i, i, quote_name(engine, unquote_sql_name(t[i], tokens.kinds[i])));
        // A string with a backslash escape: its bytes as the session reads them, quotes doubled.
        if (spelling.no_backslash_escapes && tokens.kinds[i] == sql_token_kind_t::STRING &&
            t[i].find('\\') != std::string_view::npos) {
            string_bytes_t value = sql_string_bytes(t[i], rules);
            if (!value.ok) continue;
            std::string literal = "'";
            for (char c : value.bytes) literal.append(c == '\'' ? 2 : 1, c);
            replace(i, i, literal + "'");
        }
    }
    out.append(text.substr(copied));
    return out;
}

//============================================================================================
// Stored-definition details
//============================================================================================

bool p_same_key_names(name_case_t name_case, std::span<const std::string> a, std::span<const std::string> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!p_same_column_name(name_case, a[i], b[i])) return false;
    return true;
}

int64_t unique_key_index(engine_t engine, const table_t& table, const unique_key_t& key) {
    if (key.name.empty()) return -1;
    for (size_t i = 0; i < table.remade_with.size(); i++) {
        sql_code_tokens_t tokens = sql_code_tokens(table.remade_with[i], ENGINES[engine].rules);
        const std::vector<std::string_view>& t = tokens.texts;
        // CREATE [UNIQUE] INDEX [IF NOT EXISTS] [schema.]name ON ...: the name is the token before ON.
        size_t at = 0;
        if (at < t.size() && p_equal_ignore_case(t[at], "CREATE")) at++;
        if (at < t.size() && p_equal_ignore_case(t[at], "UNIQUE")) at++;
        if (at >= t.size() || !p_equal_ignore_case(t[at], "INDEX")) continue;
        for (; at < t.size(); at++)
            if (tokens.kinds[at] == sql_token_kind_t::WORD && p_equal_ignore_case(t[at], "ON")) break;
        if (at == t.size() || at < 2) continue;
        if (p_equal_ignore_case(unquote_sql_name(t[at - 1], tokens.kinds[at - 1]), key.name)) return (int64_t)i;
    }
    return -1;
}

void read_columns_in_table_sql(engine_t engine, table_t& table, name_case_t name_case) {
    if (table.definition.empty()) return;
    parsed_tables_t parsed = parse_sql_tables(table.definition, engine, name_case);
    if (parsed.tables.size() != 1) return;
    table_t& p = parsed.tables[0];
    table.primary_key_name = p.primary_key_name;
    for (column_t& live : table.columns)
        for (const column_t& c : p.columns) {
            if (!p_same_column_name(name_case, c.name, live.name)) continue;
            live.generated = c.generated;
            live.collation = c.collation;
            live.auto_increment = c.auto_increment;
            if (c.unique) live.unique_constraint_name = c.unique_constraint_name;
            if (c.foreign_key) live.foreign_key_name = c.foreign_key_name;
        }
    std::vector<bool> taken(table.unique_keys.size(), false);
    std::vector<unique_key_t> ordered;
    ordered.reserve(table.unique_keys.size());
    for (const unique_key_t& k : p.unique_keys)
        for (size_t i = 0; i < table.unique_keys.size(); i++) {
            unique_key_t& u = table.unique_keys[i];
            if (taken[i] || unique_key_index(engine, table, u) >= 0 ||
                !p_same_key_names(name_case, u.columns, k.columns))
                continue;
            u.name = k.name;
            taken[i] = true;
            ordered.push_back(std::move(u));
            break;
        }
    for (size_t i = 0; i < table.unique_keys.size(); i++)
        if (!taken[i]) ordered.push_back(std::move(table.unique_keys[i]));
    table.unique_keys = std::move(ordered);
    // SQLite's catalog can't tell a unique key made by CREATE UNIQUE INDEX from a UNIQUE
    // constraint; the stored statements can. Marked as made by an index, such a key is dropped by
    // DROP INDEX, the only way SQLite has to drop it.
    for (unique_key_t& key : table.unique_keys)
        if (unique_key_index(engine, table, key) >= 0) key.plain_index = true;
    for (column_t& live : table.columns) {
        if (!live.unique) continue;
        unique_key_t one;
        one.name = live.unique_constraint_name;
        if (unique_key_index(engine, table, one) >= 0) live.unique_plain_index = true;
    }
}

//============================================================================================
// Table-info SQL
//============================================================================================

std::string table_info_sql(engine_t engine, std::string_view database, std::string_view table, int64_t section) {
    table_name_t name = split_definition_table(engine, table);
    std::string schema = ENGINES[engine].has_schemas ? name.schema : std::string(database);
    switch (ENGINES[engine].protocol) {
        case protocol_t::MARIADB:
            return mariadb_table_info_sql(engine, schema, name.table, section);
        case protocol_t::POSTGRES:
            return postgres_table_info_sql(engine, schema, name.table, section);
        case protocol_t::MSSQL:
            return mssql_table_info_sql(engine, schema, name.table, section);
        case protocol_t::SQLITE:
            return sqlite_table_info_sql(engine, schema, name.table, section);
    }
    return {};
}

}  // namespace zevod
