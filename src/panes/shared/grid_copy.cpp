// The grid's copies; see grid_copy.h.
#include "panes/shared/grid_copy.h"

#include <optional>

#include "app/problems.h"
#include "app/queries.h"
#include "app/row_edits.h"
#include "app/sources.h"
#include "base/message.h"
#include "vuzar/platform/platform.h"

namespace vornel {

namespace {

// The catalog's table that a single-table result's rows come from, as last read from the server:
// its columns say which ones the server computes, which an INSERT must leave out. A list restored
// from the table cache doesn't keep that, nor does a stale one surely, so such a list is read
// again first. When the table can't be found the copy is refused: an INSERT naming a computed
// column would fail, and a guess by name could leave out a stored value.
struct copy_table_t {
    const zevod::table_t* table = nullptr;
    std::string refusal;   // empty when `table` is set
    bool waiting = false;  // the refusal is that the tables are being read
};

// Copy as INSERT statements waiting for the tables (at most one). Results never move while kept,
// so the result is found again by its address among its tab's results. UI thread only.
struct waiting_copy_t {
    std::string tab_id;
    const query_result_t* result = nullptr;
    std::string sql;
    uint64_t view_version = 0;
    cell_range_t range;
};
std::optional<waiting_copy_t> waiting_copy;

copy_table_t copy_source_table(const query_session_t& session, connection_session_t& connection,
                               const query_result_t& result, const result_origins_t& origins) {
    const zevod::engine_t engine = connection.engine;
    const std::string database_name = result_table_database_name(engine, result, origins);
    connection_database_t* database = find_listed_database(connection, database_name);
    if (!database)
        return {nullptr, base::message("% isn't in a database listed for %, so the columns the server computes "
                                       "aren't known.",
                                       origins.table, connection.name)};
    if (!database->tables_read || database->stale) request_table_list(connection, database, session.tab_id);
    if (database->reading)
        return {nullptr,
                base::message("Reading the tables of %… The INSERT statements are copied once they are in.",
                              database->name),
                true};
    if (!database->tables_read || database->from_cache)
        return {nullptr, base::message("The tables of % aren't read from the server, so the columns it computes "
                                       "aren't known.",
                                       database->name)};
    const catalog_name_t name =
        result_table_catalog_name(engine, database, origins.table, catalog_fits_result(database, result));
    if (name.ambiguous)
        return {nullptr,
                base::message("There is a % in more than one schema: name its schema in the query.", origins.table)};
    std::vector<std::string> names;
    names.reserve(database->tables.size());
    for (const zevod::table_t& table : database->tables) names.push_back(table.name);
    const int64_t at = p_find_name(names, name.name, !database->name_case.tables_exact);
    if (at < 0)
        return {nullptr, base::message("% isn't a table in %, so the columns the server computes aren't known.",
                                       origins.table, database->name)};
    return {&database->tables[(size_t)at], {}};
}

}  // namespace

grid_copy_text_t grid_copy_text(const query_session_t& session, const query_result_t& result, const cell_range_t& range,
                                copy_format_t format) {
    const export_rows_t rows{result.result, result.visible_rows};
    switch (format) {
        case copy_format_t::VALUES:
            return {true, export_tsv(rows, range, false), {}};
        case copy_format_t::WITH_HEADERS:
            return {true, export_tsv(rows, range, true), {}};
        case copy_format_t::CSV: {
            grid_copy_text_t copy{true, {}, {}};
            write_csv_header(copy.text, rows, range);
            write_csv_rows(copy.text, rows, range);
            return copy;
        }
        case copy_format_t::INSERT: {
            connection_session_t* connection = find_connection(session.connection_id);
            if (connection == nullptr) return {};
            const connection_database_t* database = find_catalog_database(*connection, result.database);
            const zevod::sql_rules_t rules = session_sql_rules(&session, *connection);
            // A result of no one table goes into "my_table" under its result names: no table's
            // columns are named, so none the server computes.
            const result_origins_t origins = result_column_origins(result, connection->engine, rules);
            copy_table_t source;
            if (!origins.table.empty()) {
                source = copy_source_table(session, *connection, result, origins);
                if (!source.refusal.empty()) return {false, {}, source.refusal, source.waiting};
            }
            grid_copy_text_t copy{true, {}, {}};
            copy.text =
                export_insert_sql(result, range, connection->engine, rules, database, &copy.refusal, source.table);
            copy.ok = copy.refusal.empty();
            return copy;
        }
    }
    return {};
}

std::string copy_confirmation(const cell_range_t& range, copy_format_t format) {
    const bool one_cell = range.first_row == range.last_row && range.first_column == range.last_column;
    if (format == copy_format_t::VALUES && one_cell) return "Copied value";
    const int64_t count = range.last_row - range.first_row + 1;
    return base::message("Copied % row%", count, count == 1 ? "" : "s");
}

static void deliver_copy(const grid_copy_text_t& copy, const cell_range_t& range, copy_format_t format) {
    if (!copy.refusal.empty()) show_notification(base::message("Nothing was copied: %", copy.refusal), true, 0);
    if (!copy.ok) return;
    vuzar::clipboard_set(copy.text);
    show_notification(copy_confirmation(range, format), false, 0);
}

void copy_grid(const query_session_t& session, const query_result_t& result, const cell_range_t& range,
               copy_format_t format) {
    waiting_copy.reset();
    const grid_copy_text_t copy = grid_copy_text(session, result, range, format);
    if (copy.waiting) {
        waiting_copy = waiting_copy_t{session.tab_id, &result, result.sql, result.view_version, range};
        show_notification(copy.refusal, false, 0);
        return;
    }
    deliver_copy(copy, range, format);
}

void finish_waiting_copy() {
    if (!waiting_copy) return;
    const query_session_t* session = find_query_session(waiting_copy->tab_id);
    const query_result_t* shown = nullptr;
    if (session)
        for (size_t i = 0; i < session->results.size(); i++)
            if (&session->results[i] == waiting_copy->result) shown = waiting_copy->result;
    // Dropped when the result is gone, or arranged or run again since.
    const cell_range_t range = waiting_copy->range;
    if (!shown || shown->sql != waiting_copy->sql || shown->view_version != waiting_copy->view_version ||
        range.last_row >= (int64_t)shown->visible_rows.size() ||
        range.last_column >= (int64_t)shown->result.columns.size()) {
        waiting_copy.reset();
        return;
    }
    const grid_copy_text_t copy = grid_copy_text(*session, *shown, range, copy_format_t::INSERT);
    if (copy.waiting) return;
    waiting_copy.reset();
    deliver_copy(copy, range, copy_format_t::INSERT);
}

}  // namespace vornel
