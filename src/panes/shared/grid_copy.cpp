// The grid's copies; see grid_copy.h.
#include "panes/shared/grid_copy.h"

#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "base/message.h"
#include "vuzar/platform/platform.h"

namespace vornel {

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
            grid_copy_text_t copy{true, {}, {}};
            copy.text = export_insert_sql(result, range, connection->engine, session_sql_rules(&session, *connection),
                                          database, &copy.refusal);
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

void copy_grid(const query_session_t& session, const query_result_t& result, const cell_range_t& range,
               copy_format_t format) {
    const grid_copy_text_t copy = grid_copy_text(session, result, range, format);
    if (!copy.refusal.empty()) show_notification(base::message("Nothing was copied: %", copy.refusal), true, 0);
    if (!copy.ok) return;
    vuzar::clipboard_set(copy.text);
    show_notification(copy_confirmation(range, format), false, 0);
}

}  // namespace vornel
