// Whether a result's rows may be edited. See row_edits.h.
#include "app/row_edits.h"

#include <algorithm>
#include <climits>

#include "app/activity.h"
#include "app/problems.h"
#include "base/ascii.h"
#include "base/message.h"
#include "base/utf8.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect.h"
#include "zevod/session.h"
#include "zevod/sql_password.h"

namespace vornel {

using zevod::engine_t;
using zevod::ENGINES;
using zevod::sql_table_reference_kind_t;

int64_t p_find_name(const std::vector<std::string>& names, std::string_view name, bool ignore_case) {
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return (int64_t)i;
    if (!ignore_case) return -1;
    int64_t found = -1;
    for (size_t i = 0; i < names.size(); i++) {
        if (!base::p_equal_ignore_case(names[i], name)) continue;
        if (found >= 0) return -1;
        found = (int64_t)i;
    }
    return found;
}

bool is_single_precision(engine_t engine, std::string_view type_name) {
    // SQLite holds every REAL, FLOAT or DOUBLE as eight bytes, whatever the declared type says.
    if (ENGINES[engine].protocol == zevod::protocol_t::SQLITE) return false;
    std::string canonical = zevod::parse_column_type(type_name, engine);
    size_t end = canonical.find_first_of("( ");
    return std::string_view(canonical).substr(0, end) == "float";
}

bool reference_is_table(engine_t engine, zevod::name_case_t name_case, const zevod::sql_table_reference_t& reference,
                        std::string_view default_name, std::string_view schema_name, const zevod::table_t& table) {
    zevod::table_name_t name = zevod::split_definition_table(engine, table.name);
    if (ENGINES[engine].has_schemas)
        return zevod::p_reference_names_table(name_case, reference, ENGINES[engine].default_schema, name.schema,
                                              name.table);
    return zevod::p_reference_names_table(name_case, reference, default_name, schema_name, name.table);
}

std::string reference_table_name(engine_t engine, const zevod::sql_table_reference_t& reference) {
    return zevod::table_name_text(ENGINES[engine].has_schemas ? std::string_view(reference.schema) : "",
                                  reference.table);
}

result_origins_t result_column_origins(const query_result_t& result, engine_t engine, const zevod::sql_rules_t& rules) {
    result_origins_t out;
    const std::vector<zevod::result_column_t>& columns = result.result.columns;
    out.origins.resize(columns.size());
    std::string statement = result_statement(result, rules);
    if (statement.empty()) return out;
    if (ENGINES[engine].results_name_tables) {
        bool first = true;
        for (const zevod::result_column_t& c : columns) {
            if (c.source_table.empty()) continue;
            if (first) {
                out.table = c.source_table;
                out.alias = c.source_table_alias;
                out.database = c.source_database;
                first = false;
            } else if (c.source_table != out.table || c.source_table_alias != out.alias ||
                       c.source_database != out.database) {
                // more than one table, or one table read twice
                out.table.clear();
                out.alias.clear();
                out.database.clear();
                return out;
            }
        }
        for (size_t i = 0; i < columns.size(); i++)
            if (!out.table.empty() && columns[i].source_table == out.table) out.origins[i] = columns[i].source_column;
        return out;
    }
    zevod::single_query_table_t single = zevod::single_query_table(statement, rules);
    if (!single.ok) return out;
    out.table = single.table;
    bool star = false;
    for (const std::string& name : single.columns) star = star || name == "*";
    for (size_t i = 0; i < columns.size(); i++) {
        // The name as the engine sent it: a name shown escaped is written back as its own bytes.
        const std::string& name_bytes = zevod::result_column_name_bytes(columns[i]);
        bool named = star;
        for (const std::string& name : single.columns) named = named || base::p_equal_ignore_case(name, name_bytes);
        if (named) out.origins[i] = name_bytes;
    }
    return out;
}

std::string result_table_database_name(engine_t engine, const query_result_t& result, const result_origins_t& origins) {
    const zevod::table_name_t split = zevod::split_table_name(origins.table);
    if (!ENGINES[engine].has_schemas && !split.schema.empty()) return split.schema;
    if (!origins.database.empty()) return origins.database;
    return result.database.empty() ? std::string(ENGINES[engine].fixed_database) : result.database;
}

connection_database_t* find_listed_database(connection_session_t& connection, std::string_view name) {
    std::vector<std::string> names;
    names.reserve(connection.catalog.size());
    for (const connection_database_t& d : connection.catalog) names.push_back(d.name);
    int64_t index = p_find_name(names, name, true);
    return index < 0 ? nullptr : &connection.catalog[(size_t)index];
}

catalog_name_t result_table_catalog_name(engine_t engine, const connection_database_t* database,
                                         std::string_view table_text, bool exact) {
    zevod::table_name_t name = zevod::split_table_name(table_text);
    if (!name.schema.empty() || ENGINES[engine].results_name_tables)
        return {zevod::schema_table_name(engine, name.schema, name.table), false};
    if (!database) return {};
    if (exact) return {bare_table_name(engine, database, name.table), false};
    catalog_name_t out;
    for (const zevod::table_t& table : database->tables) {
        if (!zevod::p_same_table_name(database->name_case, zevod::split_table_name(table.name).table, name.table))
            continue;
        if (!out.name.empty()) return {{}, true};
        out.name = table.name;
    }
    return out;
}

namespace {

const char* const NO_DATABASE =
    "The query ran in no database: pick one for the tab, or name the table's, to edit its rows.";

// Which references of the statement feed its rows, and whether each names the catalog table
// (steps that judge the statement's own reading of the table). Gives the refusal, or empty.
std::string check_references(engine_t engine, zevod::name_case_t name_case, const std::string& statement,
                             const zevod::sql_rules_t& rules, std::string_view ran_in,
                             const connection_database_t& database, const zevod::table_t& catalog_table,
                             std::string_view alias) {
    std::vector<zevod::sql_table_reference_t> references = zevod::sql_table_references(statement, rules);
    std::vector<const zevod::sql_table_reference_t*> counted;
    for (const zevod::sql_table_reference_t& r : references) {
        if (!r.row_source) continue;
        switch (r.kind) {
            case sql_table_reference_kind_t::TABLE:
                counted.push_back(&r);
                break;
            case sql_table_reference_kind_t::VALUES:
                return base::message("The query reads rows from %, which isn't a table: rows can't be edited.",
                                     "a VALUES list");
            case sql_table_reference_kind_t::FUNCTION:
                return base::message("The query reads rows from %, which isn't a table: rows can't be edited.",
                                     base::message("%()", zevod::table_name_text(r.schema, r.table)));
            default:
                return base::message("The query reads rows from %, which isn't a table: rows can't be edited.",
                                     "a PIVOT");
        }
    }
    auto names_catalog_table = [&](const zevod::sql_table_reference_t& r, const zevod::table_t& table) {
        return reference_is_table(engine, name_case, r, ran_in, database.name, table);
    };
    if (!alias.empty()) {
        for (const zevod::sql_table_reference_t* r : counted)
            if (zevod::p_same_table_name(name_case, r->alias, alias) && names_catalog_table(*r, catalog_table))
                return {};
        return base::message("The query doesn't read % as %: rows can't be edited.", catalog_table.name, alias);
    }
    std::string bare_name = zevod::split_definition_table(engine, catalog_table.name).table;
    bool found = false;
    bool any_bare = false;
    for (const zevod::sql_table_reference_t* r : counted) {
        bool hit = names_catalog_table(*r, catalog_table);
        bool bare = !hit && r->schema.empty() && ENGINES[engine].has_schemas &&
                    zevod::p_same_table_name(name_case, r->table, bare_name);
        if (hit || bare) {
            if (found) {
                if (bare || any_bare)
                    return base::message(
                        "The query may read % more than once, as a bare % may name it in the session's schema: "
                        "name the schema of each to edit rows.",
                        catalog_table.name, bare_name);
                return base::message("The query reads % more than once: rows can't be edited.",
                                     reference_table_name(engine, *r));
            }
            found = true;
            any_bare = bare;
            continue;
        }
        bool names_some_table = false;
        for (const zevod::table_t& table : database.tables)
            names_some_table = names_some_table || names_catalog_table(*r, table);
        if (!names_some_table)
            return base::message("The query reads %, which isn't a table in %: rows can't be edited.",
                                 reference_table_name(engine, *r), database.name);
    }
    return {};
}

}  // namespace

editable_table_t editable_result_table(query_session_t& session, const query_result_t& result) {
    editable_table_t out;
    auto refuse = [&](std::string reason) {
        out = {};
        out.reason = std::move(reason);
        return out;
    };
    connection_session_t* connection = find_connection(session.connection_id);
    if (!connection) return refuse("The connection is gone.");
    if (connection->ro) return refuse(base::message("%: rows can't be edited.", "Read-only connection"));
    if (connection->prod) return refuse("Production connection: rows can't be edited here.");
    if (result.session_state != 0 && result.session_id != session.session_id)
        return refuse(base::message(
            "The rows were read in a session that held %, which has ended: run the query again to edit them.",
            zevod::session_state_text(result.session_state)));
    engine_t engine = connection->engine;
    zevod::sql_rules_t rules = session_sql_rules(&session, *connection);
    std::string statement = result_statement(result, rules);
    if (statement.empty())
        return refuse("Rows can be edited in the results of SELECTs, not of a procedure or a batch that does more.");
    result_origins_t origins = result_column_origins(result, engine, rules);
    if (origins.table.empty()) return refuse("Rows can be edited when the columns come from one table, read once.");

    zevod::table_name_t split = zevod::split_table_name(origins.table);
    const std::string ran_in = result.database.empty() ? std::string(ENGINES[engine].fixed_database) : result.database;
    const std::string database_name = result_table_database_name(engine, result, origins);
    connection_database_t* listed = find_listed_database(*connection, database_name);
    if (!listed) {
        if (database_name.empty()) return refuse(NO_DATABASE);
        return refuse(base::message("% isn't one of the databases listed for %: choose it there to edit its rows.",
                                    database_name, connection->name));
    }
    connection_database_t& database = *listed;
    const std::string reading = base::message("Reading the tables of %…", database.name);
    // A list taken from the table cache, or one a schema change made stale, is read again before
    // it judges the result; one being read is waited for.
    if (!database.tables_read || database.stale) request_table_list(*connection, &database, session.tab_id);
    if (database.reading) return refuse(reading);
    if (database_name.empty()) return refuse(NO_DATABASE);

    zevod::name_case_t name_case = p_database_name_case(connection, &database, engine);
    catalog_name_t catalog_name =
        result_table_catalog_name(engine, &database, origins.table, catalog_fits_result(&database, result));
    if (catalog_name.ambiguous)
        return refuse(base::message("There is a % in more than one schema: name its schema in the query to edit rows.",
                                    origins.table));
    std::vector<std::string> table_names;
    table_names.reserve(database.tables.size());
    for (const zevod::table_t& t : database.tables) table_names.push_back(t.name);
    int64_t table_index = p_find_name(table_names, catalog_name.name, !name_case.tables_exact);
    if (table_index < 0) {
        // A list read before the result came may lack a table made since, here or by another
        // client: it is read once more before the table is called missing.
        if (database.tables_version <= result.tables_version) {
            database.stale = true;
            request_table_list(*connection, &database, session.tab_id);
            if (database.reading) return refuse(reading);
        }
        return refuse(base::message("% isn't a table in %.", origins.table, database.name));
    }
    const zevod::table_t& table = database.tables[(size_t)table_index];
    out.table = ENGINES[engine].has_schemas ? table.name : origins.table;
    out.transactional = table.transactional;
    // The edit runs where the query ran: a table of another database is named with it.
    if (!origins.database.empty() && origins.database != ran_in && split.schema.empty())
        out.table = zevod::table_name_text(origins.database, origins.table);

    std::string refused = check_references(engine, name_case, statement, rules, ran_in, database, table, origins.alias);
    if (!refused.empty()) return refuse(std::move(refused));

    for (const zevod::column_t& column : table.columns) {
        if (!column.primary_key) continue;
        int64_t at = p_find_name(origins.origins, column.name, !name_case.columns_exact);
        if (at < 0) return refuse(base::message("Select the primary key (%) to edit rows.", column.name));
        if (is_single_precision(engine, result.result.columns[(size_t)at].type_name))
            return refuse(base::message(
                "% is a single-precision float key, which can't be matched exactly: rows can't be edited.",
                column.name));
        out.key_columns.push_back(at);
    }
    if (out.key_columns.empty())
        return refuse(base::message("% has no primary key: rows can't be edited.", table.name));
    out.origins = std::move(origins.origins);
    return out;
}

}  // namespace vornel

//============================================================================================
// Row edits
//============================================================================================

namespace vornel {

namespace {

constexpr std::string_view NO_ONE_ROW =
    "No one row has the key it had or the one the edit gave it. Run the query again to see the rows as they are.";

bool tab_in_ending(std::string_view tab_id) {
    return query_pane_hooks.ending_under_way && query_pane_hooks.ending_under_way(tab_id);
}

bool result_index_valid(const query_session_t& session, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(session.results.size());
}

// The index of one of the session's results; -1 for a result that isn't one of them.
int64_t result_index_of(const query_session_t& session, const query_result_t& result) {
    for (size_t i = 0; i < session.results.size(); i++)
        if (&session.results[i] == &result) return static_cast<int64_t>(i);
    return -1;
}

void set_cell(zevod::result_t& result, int64_t row, int64_t column, std::string_view text, bool is_null,
              zevod::cell_form_t form = zevod::cell_form_t::TEXT) {
    zevod::set_result_cell(result, row, column, text, form);
    if (is_null) result.cells.set(static_cast<size_t>(row) * result.columns.size() + (size_t)column, {0, 0, true});
}

const zevod::result_t* first_error(const zevod::reply_t& reply) {
    if (reply.result.kind == zevod::result_kind_t::ERROR) return &reply.result;
    for (const zevod::result_t& r : reply.more_results)
        if (r.kind == zevod::result_kind_t::ERROR) return &r;
    return nullptr;
}

// The decimals MariaDB reports for a FLOAT or DOUBLE declared without fixed decimals.
constexpr uint8_t MARIADB_FLOATING_DECIMALS = 31;

// Appends the literal of a value's text for the column. MariaDB compares a BIT column with a
// string or hex literal as a number read from the string's text, so X'01FF' matches no row (or
// fails under a strict sql_mode): a BIT value shown as 0x hex is written as a b'…' literal, which
// the server reads as a number where one is compared and as the bits where one is stored.
void append_column_literal(std::string& out, engine_t engine, const zevod::result_column_t& column,
                           std::string_view text) {
    if (ENGINES[engine].protocol == zevod::protocol_t::MARIADB && column.value_kind == zevod::value_kind_t::BINARY &&
        column.type_name == "bit" && zevod::p_hex_literal(text) && text.size() > 2) {
        out += "b'";
        for (char byte : zevod::p_hex_text_bytes(text))
            for (int bit = 7; bit >= 0; bit--) out += ((uint8_t)byte >> bit & 1) ? '1' : '0';
        out += '\'';
        return;
    }
    zevod::append_sql_literal(out, engine, text, column.value_kind);
}

// A stored SQLite value's text as the literal of its own class, for a column whose values have the
// classes `held` (SQLITE_HOLDS_*): a whole number or a REAL written bare (SQLite shows an infinite
// REAL as Inf, which it reads back from 9e999), a blob as X'…', a text quoted. The class is the
// one of those held whose shown form the text has; where the text has the form of two (a text
// "1" beside whole numbers, a text "0x41" beside blobs) the answer is false and nothing is
// appended. Where it has none (a cell typed over since) the column's value_kind decides.
bool append_sqlite_value_literal(std::string& out, const zevod::result_column_t& column, std::string_view text) {
    auto integer_form = [](std::string_view t) {
        if (!t.empty() && t[0] == '-') t.remove_prefix(1);
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return base::ascii_is_digit(c); });
    };
    const bool infinite = text == "Inf" || text == "-Inf";
    const bool real_form =
        infinite || (zevod::is_number_text(text) && text.find_first_of(".eE") != std::string_view::npos);
    const uint16_t held = column.flags;
    uint16_t fits = 0;
    if ((held & zevod::SQLITE_HOLDS_INTEGER) && integer_form(text)) fits |= zevod::SQLITE_HOLDS_INTEGER;
    if ((held & zevod::SQLITE_HOLDS_REAL) && real_form) fits |= zevod::SQLITE_HOLDS_REAL;
    if ((held & zevod::SQLITE_HOLDS_BLOB) && zevod::p_hex_literal(text)) fits |= zevod::SQLITE_HOLDS_BLOB;
    if (held & zevod::SQLITE_HOLDS_TEXT) fits |= zevod::SQLITE_HOLDS_TEXT;
    switch (fits) {
        case 0:
            zevod::append_sql_literal(out, engine_t::SQLITE, text, column.value_kind);
            return true;
        case zevod::SQLITE_HOLDS_INTEGER:
            out += text;
            return true;
        case zevod::SQLITE_HOLDS_REAL:
            out += infinite ? (text[0] == '-' ? std::string_view("-9e999") : std::string_view("9e999")) : text;
            return true;
        case zevod::SQLITE_HOLDS_BLOB:
            zevod::append_sql_literal(out, engine_t::SQLITE, text, zevod::value_kind_t::BINARY);
            return true;
        case zevod::SQLITE_HOLDS_TEXT:
            zevod::append_sql_literal(out, engine_t::SQLITE, text, zevod::value_kind_t::TEXT);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string append_cell_literal(std::string& out, engine_t engine, const zevod::result_t& result, int64_t row,
                                int64_t column) {
    const zevod::cell_value_t cell = zevod::read_result_cell(result, row, column);
    const zevod::result_column_t& c = result.columns[(size_t)column];
    if (cell.is_null) {
        out += "NULL";
        return {};
    }
    // MariaDB sends a FLOAT without fixed decimals rounded to 6 digits (16777216 as 16777200): the
    // text is another number than the one stored. A FLOAT(M,D) is sent with its D decimals, as
    // stored.
    if (ENGINES[engine].protocol == zevod::protocol_t::MARIADB && c.decimals >= MARIADB_FLOATING_DECIMALS &&
        is_single_precision(engine, c.type_name))
        return base::message(
            "% is a FLOAT, which the server sends rounded to 6 digits: its values can't be written back as they "
            "are.",
            c.name);
    switch (zevod::result_cell_form(result, row, column)) {
        case zevod::cell_form_t::TEXT:
            if (ENGINES[engine].protocol != zevod::protocol_t::SQLITE) {
                append_column_literal(out, engine, c, cell.text);
                return {};
            }
            if (append_sqlite_value_literal(out, c, cell.text)) return {};
            return base::message(
                "% holds values of more than one kind (text, numbers, binary), and this one's text could be "
                "either: it can't be written back as what it is.",
                c.name);
        case zevod::cell_form_t::HEX_TEXT:
            // The hex is how the text is shown, never its value: the value is the bytes.
            if (zevod::append_text_bytes_literal(out, engine, zevod::p_hex_text_bytes(cell.text))) return {};
            return base::message("% holds text that isn't UTF-8, which this session can't send back as it is.", c.name);
        case zevod::cell_form_t::VARIANT:
            out += cell.text;  // the value's own literal, of its own type
            return {};
        case zevod::cell_form_t::LOSSY:
            if (c.type_name == "sql_variant")
                return base::message(
                    "% holds a sql_variant whose text this client couldn't read exactly, or char or varchar text "
                    "past ASCII that the server would convert to another code page: it can't be sent back as it "
                    "is.",
                    c.name);
            break;
    }
    return base::message(
        "% holds text this client couldn't read exactly (shown with \xEF\xBF\xBD, or a character its code "
        "page writes in two ways), which can't be sent back as it is.",
        c.name);
}

std::string unsendable_sql_reason(engine_t engine, std::string_view sql) {
    if (ENGINES[engine].protocol == zevod::protocol_t::SQLITE || base::utf8_valid(sql)) return {};
    return "A name here isn't UTF-8, which this session can't send back as it is.";
}

std::string row_key_match(engine_t engine, const query_result_t& result, int64_t row,
                          const std::vector<int64_t>& key_columns, const std::vector<std::string>& origins,
                          const std::vector<int64_t>& changed_columns, const std::vector<std::string>& new_values,
                          std::string* refusal) {
    std::string out;
    for (size_t k = 0; k < key_columns.size(); k++) {
        int64_t column = key_columns[k];
        if (k > 0) out += " AND ";
        out += zevod::quote_name(engine, origins[(size_t)column]);
        out += " = ";
        bool changed = false;
        for (size_t c = 0; c < changed_columns.size(); c++) {
            if (changed_columns[c] != column) continue;
            // a typed key is UTF-8 text, written as such
            append_column_literal(out, engine, result.result.columns[(size_t)column], new_values[c]);
            changed = true;
            break;
        }
        if (changed) continue;
        std::string why = append_cell_literal(out, engine, result.result, row, column);
        if (!why.empty()) {
            if (refusal) *refusal = base::message("The key %", why);
            return {};
        }
    }
    return out;
}

void send_row_edit(query_session_t& session, const query_result_t& result, int64_t visible_row,
                   const std::vector<std::string>& values) {
    session.edit_refusal.clear();
    if (session.edit_request_id != 0 || session.running) return;
    if (tab_in_ending(session.tab_id)) {
        session.edit_refusal = base::message("%.", "Waiting for the transaction to end");
        return;
    }
    // The reply writes into the result edited, which need not be the one the tab shows.
    const int64_t result_index = result_index_of(session, result);
    if (result_index < 0) return;
    editable_table_t editable = editable_result_table(session, result);
    if (!editable.reason.empty()) return;
    connection_session_t* connection = find_connection(session.connection_id);
    if (!connection || visible_row < 0 || visible_row >= static_cast<int64_t>(result.visible_rows.size())) return;
    engine_t engine = connection->engine;
    int64_t row = result.visible_rows[(size_t)visible_row];
    const std::vector<zevod::result_column_t>& columns = result.result.columns;
    for (int64_t k : editable.key_columns)
        if (zevod::read_result_cell(result.result, row, k).is_null) {
            session.edit_refusal =
                base::message("% is NULL in this row, so there is no row to change.", columns[(size_t)k].name);
            return;
        }
    session.edit_values.clear();
    session.edit_columns.clear();
    std::string table = zevod::quote_table_name(engine, editable.table);
    std::string sql = base::message("UPDATE % SET ", table);
    for (size_t i = 0; i < columns.size() && i < values.size(); i++) {
        zevod::cell_value_t cell = zevod::read_result_cell(result.result, row, (int64_t)i);
        // A NULL cell left empty stays NULL: there is no way to write NULL here.
        bool changed = cell.is_null ? !values[i].empty() : values[i] != cell.text;
        if (!changed) continue;
        if (editable.origins[i].empty()) {
            session.edit_refusal =
                base::message("% isn't a column of %, so it can't be changed.", columns[i].name, editable.table);
            session.edit_values.clear();
            session.edit_columns.clear();
            return;
        }
        if (!session.edit_columns.empty()) sql += ", ";
        sql += base::message("% = ", zevod::quote_name(engine, editable.origins[i]));
        zevod::append_sql_literal(sql, engine, values[i], columns[i].value_kind);
        session.edit_columns.push_back((int64_t)i);
        session.edit_values.push_back(values[i]);
    }
    if (session.edit_columns.empty()) {
        session.edit_refusal = "Nothing changed.";
        return;
    }
    std::string refusal;
    std::string where = row_key_match(engine, result, row, editable.key_columns, editable.origins, {}, {}, &refusal);
    sql += base::message(" WHERE % AND (SELECT n FROM (SELECT COUNT(*) AS n FROM % WHERE %) AS matched) = 1", where,
                         table, where);
    std::string_view row_count_sql = ENGINES[engine].row_count_sql;
    if (!row_count_sql.empty()) sql += base::message("; %", row_count_sql);
    if (refusal.empty()) refusal = unsendable_sql_reason(engine, sql);
    if (!refusal.empty()) {
        session.edit_refusal = refusal;
        session.edit_values.clear();
        session.edit_columns.clear();
        return;
    }
    session.edit_key_columns = editable.key_columns;
    session.edit_unrolled_table = editable.transactional ? std::string() : editable.table;
    session.edit_result = result_index;
    session.edit_row = row;
    send_edit_request(session, *connection, result, sql, false, 0);
}

void send_edit_request(query_session_t& session, connection_session_t& connection, const query_result_t& result,
                       std::string_view statement, bool reloading, uint32_t end_session) {
    session.edit_error.clear();
    session.edit_reloading = reloading;
    session.edit_end_session = end_session;
    session.resent = false;
    session.edit_sql = std::string(statement);
    if (!session.run_on_tab) {
        submit_row_edit(session, connection);
        return;
    }
    link_open_t link = open_tab_link(session, connection, result.database);
    if (link.ready) {
        submit_row_edit(session, connection);
    } else if (!link.error.empty()) {
        drop_waiting_edit(session);
        session.edit_refusal = link.error;
    }
}

void submit_row_edit(query_session_t& session, connection_session_t& connection) {
    session.edit_request_id = next_request_id();
    session.cancel_asked_at = 0;
    if (session.edit_end_session != 0) {
        activity_request_t request;
        request.session_id = session.edit_end_session;
        request.session_started = session.edit_session_started;
        request.session_started_failure = session.edit_session_started_failure;
        submit_tab_request(session, connection, zevod::request_kind_t::END_SESSION, {}, session.edit_request_id,
                           request, {}, false, false, session.run_on_tab);
        return;
    }
    activity_request_t request;
    request.database = result_index_valid(session, session.edit_result)
                           ? std::string_view(session.results[(size_t)session.edit_result].database)
                           : std::string_view(session.database);
    // A failed edit must not spoil the user's open transaction: its error stays with the row.
    request.keeps_transaction = !session.edit_reloading;
    submit_tab_request(session, connection, zevod::request_kind_t::QUERY, session.edit_sql, session.edit_request_id,
                       request, session.edit_reloading ? "Reload row" : "Edit row", false, true, session.run_on_tab);
    session.edit_sql.clear();
}

void drop_waiting_edit(query_session_t& session) {
    session.edit_sql.clear();
    session.edit_end_session = 0;
}

void reload_edited_row(query_session_t& session) {
    session.edit_refusal.clear();
    if (session.edit_request_id != 0 || session.running || !result_index_valid(session, session.edit_result)) return;
    if (tab_in_ending(session.tab_id)) {
        session.edit_refusal = base::message("%.", "Waiting for the transaction to end");
        return;
    }
    const query_result_t& result = session.results[(size_t)session.edit_result];
    editable_table_t editable = editable_result_table(session, result);
    if (!editable.reason.empty()) return;
    connection_session_t* connection = find_connection(session.connection_id);
    if (!connection) return;
    engine_t engine = connection->engine;
    session.reload_columns.clear();
    std::string sql = "SELECT ";
    for (size_t i = 0; i < editable.origins.size(); i++) {
        if (editable.origins[i].empty()) continue;
        if (!session.reload_columns.empty()) sql += ", ";
        sql += zevod::quote_name(engine, editable.origins[i]);
        session.reload_columns.push_back((int64_t)i);
    }
    std::string refusal;
    std::string old_key =
        row_key_match(engine, result, session.edit_row, session.edit_key_columns, editable.origins, {}, {}, &refusal);
    std::string new_key = row_key_match(engine, result, session.edit_row, session.edit_key_columns, editable.origins,
                                        session.edit_columns, session.edit_values, &refusal);
    std::string where = old_key == new_key ? old_key : base::message("(%) OR (%)", old_key, new_key);
    sql += base::message(" FROM % WHERE %", zevod::quote_table_name(engine, editable.table), where);
    if (refusal.empty()) refusal = unsendable_sql_reason(engine, sql);
    if (!refusal.empty()) {
        session.edit_refusal = refusal;
        return;
    }
    uint32_t end_session = session.edit_unknown ? session.edit_session : 0;
    session.lost_session_note.clear();
    send_edit_request(session, *connection, result, sql, true, end_session);
}

void take_row_reload_reply(query_session_t& session, const zevod::reply_t& reply) {
    const zevod::result_t& r = reply.result;
    std::string message;
    if (r.kind == zevod::result_kind_t::ERROR) {
        message = base::message("Could not reload the row: %", r.error);
    } else if (r.kind != zevod::result_kind_t::ROWS || r.row_count != 1 ||
               r.columns.size() != session.reload_columns.size()) {
        message = NO_ONE_ROW;
    } else if (result_index_valid(session, session.edit_result)) {
        zevod::result_t& edited = session.results[(size_t)session.edit_result].result;
        for (size_t i = 0; i < session.reload_columns.size(); i++) {
            zevod::cell_value_t cell = zevod::read_result_cell(r, 0, (int64_t)i);
            set_cell(edited, session.edit_row, session.reload_columns[i], cell.text, cell.is_null,
                     zevod::result_cell_form(r, 0, (int64_t)i));
        }
        session.edit_cells_taken++;
        if (session.edit_unknown && session.edit_session != 0) {
            message = base::message(
                "Reloaded the row: it shows what the server has now. The lost session % may still be running the "
                "UPDATE, waiting on a lock, and save it later%: end that session on the server to be sure, then "
                "reload the row again.",
                session.edit_session,
                session.lost_session_note.empty()
                    ? std::string()
                    : base::message(" (it couldn't be ended from here: %)", session.lost_session_note));
        } else {
            std::string note =
                session.lost_session_note.empty() ? std::string() : base::message("% ", session.lost_session_note);
            show_notification(base::message("%Reloaded the row: it shows what the server has now.", note), false, 0);
        }
        session.edit_unknown = !message.empty();
    }
    session.edit_error = message;
}

changed_rows_t edit_changed_rows(const zevod::reply_t& reply) {
    const zevod::result_t& r = reply.more_results.empty() ? reply.result : reply.more_results.back();
    if (r.kind != zevod::result_kind_t::ROWS) return {reply.result.affected_rows, !reply.result.count_unknown};
    if (r.row_count != 1 || r.columns.size() != 1) return {};
    zevod::cell_value_t cell = zevod::read_result_cell(r, 0, 0);
    if (cell.is_null || cell.text.empty()) return {};
    int64_t count = 0;
    for (char c : cell.text) {
        if (!base::ascii_is_digit(c) || count > INT64_MAX / 10 - 9) return {};
        count = count * 10 + (c - '0');
    }
    return {count, true};
}

void note_unknown_edit(query_session_t& session, uint32_t session_id, std::string_view started,
                       std::string_view started_failure) {
    session.edit_unknown = true;
    session.edit_session = session_id;
    session.edit_session_started = std::string(started);
    session.edit_session_started_failure = std::string(started_failure);
}

void cancel_row_edit(query_session_t& session) {
    connection_session_t* connection = find_connection(session.connection_id);
    if (session.edit_request_id != 0) {
        if (!connection) return;
        zevod::worker_t& worker = session.run_on_tab ? session.worker : connection->worker;
        zevod::cancel_status_t status = zevod::cancel_request(worker, session.edit_request_id);
        activity_record_t* record = find_request_activity(connection->id, session.edit_request_id);
        if (status.status == 1 || status.status == 2) {
            if (record) record->cancel_requested = true;
            problem_close(problem_t::CANCEL, session.tab_id);
        }
        if (status.status == 3)
            show_notification(base::message("Cancel failed: %", status.error), true,
                              problem_id(problem_t::CANCEL, session.tab_id));
        if (status.status == 1) {
            finish_activity(record, activity_status_t::CANCELLED, "Cancelled before it ran.", 0, 0);
            session.edit_request_id = 0;
            drop_waiting_edit(session);
            session.edit_error = "Cancelled: the row wasn't changed.";
        }
        return;
    }
    if (session.edit_sql.empty()) return;
    if (session.link == tab_link_t::CONNECTING) {
        if (connection)
            finish_activity(find_request_activity(session.link_connection_id, session.connect_request_id),
                            activity_status_t::CANCELLED, "Cancelled while connecting.", 0, 0);
        stop_tab_link(session);
    }
    drop_waiting_edit(session);
    session.edit_error = "Cancelled: the row wasn't changed.";
}

void take_end_session_reply(query_session_t& session, connection_session_t& connection, zevod::reply_t& reply) {
    session.edit_request_id = 0;
    uint32_t ended = session.edit_end_session;
    session.edit_end_session = 0;
    const zevod::result_t* failed = first_error(reply);
    const zevod::result_t& r = failed ? *failed : reply.result;
    if (reply.ok && !failed) {
        session.lost_session_note = r.message;
        if (ended == session.edit_session) session.edit_session = 0;
    } else {
        session.lost_session_note = !r.error.empty() ? r.error : reply.error;
    }
    vuzar::app_log("Tab %, ending session %: %", session.tab_id, ended, session.lost_session_note);
    if (session.edit_sql.empty()) return;
    if (session.cancel_asked_at != 0 || !result_index_valid(session, session.edit_result)) {
        drop_waiting_edit(session);
        session.edit_error = "Cancelled: the row wasn't reloaded.";
        return;
    }
    submit_row_edit(session, connection);
}

void take_row_edit_reply(query_session_t& session, connection_session_t& connection, zevod::reply_t& reply) {
    if (reply.kind == zevod::request_kind_t::END_SESSION) {
        take_end_session_reply(session, connection, reply);
        return;
    }
    session.edit_request_id = 0;
    if (session.edit_reloading) {
        take_row_reload_reply(session, reply);
        return;
    }
    changed_rows_t changed = edit_changed_rows(reply);
    session.edit_unknown = false;
    // An edit of a table whose engine can't roll back is saved at once, transaction or not: no
    // undo record, or a rollback would show old values the server no longer holds.
    bool in_transaction = reply.transaction != zevod::transaction_state_t::NONE;
    bool unrolled = in_transaction && !session.edit_unrolled_table.empty();
    in_transaction = in_transaction && !unrolled;
    std::string message;
    const zevod::result_t* failed = first_error(reply);
    if (reply.result.outcome_unknown && session.transaction_lost == tab_transaction_end_t::NONE) {
        note_unknown_edit(session, reply.lost_session_id, reply.lost_session_started,
                          reply.lost_session_started_failure);
        message =
            "The connection dropped after the UPDATE went out, before the server answered: whether the row was "
            "saved is unknown. Reload the row to see what the server has.";
    } else if (reply.result.not_sent && session.cancel_asked_at != 0) {
        message = "Cancelled: the row wasn't changed.";
    } else if (failed) {
        message = failed->error;
    } else if (!changed.known) {
        message =
            "The server didn't say how many rows the UPDATE changed: whether the row was saved can't be told. Reload "
            "the row to see what the server has.";
    } else if (changed.rows == 1) {
        if (result_index_valid(session, session.edit_result)) {
            query_result_t& result = session.results[(size_t)session.edit_result];
            int64_t undo = in_transaction ? (int64_t)note_edit_undo(session, result) : -1;
            for (size_t i = 0; i < session.edit_columns.size(); i++)
                set_cell(result.result, session.edit_row, session.edit_columns[i], session.edit_values[i], false);
            session.edit_cells_taken++;
            if (undo >= 0) {
                edit_undo_t& record = session.edits_in_transaction[(size_t)undo];
                for (size_t k = 0; k < record.key_columns.size(); k++) {
                    record.keys[k] = std::string(
                        zevod::read_result_cell(result.result, session.edit_row, record.key_columns[k]).text);
                    record.key_forms[k] =
                        zevod::result_cell_form(result.result, session.edit_row, record.key_columns[k]);
                }
            }
            show_notification(
                in_transaction ? "Saved in the open transaction: Commit keeps it, Roll back undoes it."
                : unrolled ? base::message("Saved, outside the open transaction: the engine of % can't roll it back.",
                                           session.edit_unrolled_table)
                           : std::string("Saved"),
                false, 0);
        }
    } else if (changed.rows != 0) {
        message = base::message("The UPDATE changed % rows, not 1%", changed.rows,
                                in_transaction ? ": Roll back undoes it." : ", and they are saved.");
    } else {
        message = "No row was changed: its key matches no row now, or more than one.";
    }
    session.edit_error = message;
    if (message.empty()) return;
    bool secret = false;
    if (result_index_valid(session, session.edit_result)) {
        const zevod::result_t& result = session.results[(size_t)session.edit_result].result;
        for (int64_t column : session.edit_columns)
            secret = secret || (column >= 0 && column < (int64_t)result.columns.size() &&
                                zevod::names_password(result.columns[(size_t)column].name));
    }
    vuzar::app_log("Row edit failed on %: %", connection.name, secret ? SERVER_ERROR_OMITTED : message);
}

//============================================================================================
// Undo of edits inside a transaction
//============================================================================================

int64_t find_row_by_key(const query_result_t& result, const std::vector<int64_t>& key_columns,
                        const std::vector<std::string>& keys, const std::vector<zevod::cell_form_t>* key_forms) {
    if (key_columns.empty()) return -1;
    int64_t columns = (int64_t)result.result.columns.size();
    for (int64_t row = 0; row < result.result.row_count; row++) {
        bool match = true;
        for (size_t k = 0; match && k < key_columns.size(); k++) {
            if (key_columns[k] < 0 || key_columns[k] >= columns || k >= keys.size()) {
                match = false;
                break;
            }
            zevod::cell_value_t cell = zevod::read_result_cell(result.result, row, key_columns[k]);
            const zevod::cell_form_t form =
                key_forms && k < key_forms->size() ? (*key_forms)[k] : zevod::cell_form_t::TEXT;
            match = !cell.is_null && cell.text == keys[k] &&
                    zevod::result_cell_form(result.result, row, key_columns[k]) == form;
        }
        if (match) return row;
    }
    return -1;
}

size_t note_edit_undo(query_session_t& session, const query_result_t& result) {
    int64_t found = -1;
    for (size_t i = 0; i < session.edits_in_transaction.size(); i++) {
        const edit_undo_t& record = session.edits_in_transaction[i];
        if (record.result == session.edit_result &&
            find_row_by_key(result, record.key_columns, record.keys, &record.key_forms) == session.edit_row)
            found = (int64_t)i;
    }
    if (found < 0) {
        edit_undo_t record;
        record.result = session.edit_result;
        record.key_columns = session.edit_key_columns;
        for (int64_t k : record.key_columns) {
            record.keys.emplace_back(zevod::read_result_cell(result.result, session.edit_row, k).text);
            record.key_forms.push_back(zevod::result_cell_form(result.result, session.edit_row, k));
        }
        session.edits_in_transaction.push_back(std::move(record));
        found = (int64_t)session.edits_in_transaction.size() - 1;
    }
    edit_undo_t& record = session.edits_in_transaction[(size_t)found];
    for (int64_t column : session.edit_columns) {
        if (std::find(record.columns.begin(), record.columns.end(), column) != record.columns.end()) continue;
        zevod::cell_value_t cell = zevod::read_result_cell(result.result, session.edit_row, column);
        record.columns.push_back(column);
        record.values.emplace_back(cell.text);
        record.nulls.push_back(cell.is_null);
        record.forms.push_back(zevod::result_cell_form(result.result, session.edit_row, column));
    }
    return (size_t)found;
}

bool restore_edited_cells(query_session_t& session) {
    bool restored = false;
    for (const edit_undo_t& record : session.edits_in_transaction) {
        if (!result_index_valid(session, record.result)) continue;
        query_result_t& result = session.results[(size_t)record.result];
        int64_t row = find_row_by_key(result, record.key_columns, record.keys, &record.key_forms);
        if (row < 0) continue;
        for (size_t i = 0; i < record.columns.size(); i++) {
            if (record.columns[i] < 0 || record.columns[i] >= (int64_t)result.result.columns.size()) continue;
            set_cell(result.result, row, record.columns[i], record.values[i], record.nulls[i],
                     i < record.forms.size() ? record.forms[i] : zevod::cell_form_t::TEXT);
            restored = true;
        }
    }
    return restored;
}

void forget_edit_undos(query_session_t& session) {
    session.edits_in_transaction.clear();
}

bool session_holds_transaction(const query_session_t& session) {
    return link_holds_transaction(session) || !session.xa_prepared.empty();
}

}  // namespace vornel
