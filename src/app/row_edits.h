// Row edits: whether a kept result's rows may be changed, which table they belong to, which
// result columns carry that table's primary key and which table column each result column
// shows. When the rows can't be edited the answer is one sentence that says why; the row dialog
// shows it as its note.
//
// The decision leans on what the server reported about each result column's source, on the
// statement text, and on the connection's catalog of the database. It keeps no state: it is
// recomputed whenever it is asked, and its one side effect is asking for a table list that is
// not read yet.
//
// Threads: UI thread only (it reads catalog records that only the UI thread changes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/queries.h"
#include "app/sources.h"
#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/sql_tables.h"

namespace vornel {

// The answer for one result. When `reason` is not empty the rows can't be edited and the other
// members mean nothing.
struct editable_table_t {
    std::string table;                 // as row edits name it (the catalog's own name on engines with schemas)
    std::vector<int64_t> key_columns;  // result columns holding the primary key, in the table's column order
    std::vector<std::string> origins;  // per result column: the table column it shows, empty for none
    bool transactional = true;         // the table's engine undoes an edit on ROLLBACK (not MyISAM, Aria...)
    std::string reason;
};
editable_table_t editable_result_table(query_session_t& session, const query_result_t& result);

// The one table a result's columns come from and the table column each shows. `origins` always
// has one entry per result column; all are empty (and `table` too) when no single source table
// is found. `alias` is the table's alias in the statement, and `database` the table's database,
// where the server reports them.
struct result_origins_t {
    std::string table;
    std::vector<std::string> origins;
    std::string alias;
    std::string database;
};
result_origins_t result_column_origins(const query_result_t& result, zevod::engine_t engine,
                                       const zevod::sql_rules_t& rules);

// The database a result's table lives in: the one the statement names, else the one the server
// reports for the columns, else the one the statement ran in (which follows USE), else the
// engine's only one (an SQLite file's "main").
std::string result_table_database_name(zevod::engine_t engine, const query_result_t& result,
                                       const result_origins_t& origins);
// The connection's listed database of that name (ASCII case aside when only one matches), or null.
connection_database_t* find_listed_database(connection_session_t& connection, std::string_view name);

// The catalog name that a result's table text means in the database (which may be absent).
// `exact`: the database's list was read live, so a bare name is resolved as the server would.
struct catalog_name_t {
    std::string name;  // empty when none, or when ambiguous
    bool ambiguous = false;
};
catalog_name_t result_table_catalog_name(zevod::engine_t engine, const connection_database_t* database,
                                         std::string_view table_text, bool exact);

// The index of `name` in `names`: a byte-equal entry first; else, with ignore_case, the single
// entry equal ignoring ASCII case. -1 when absent or ambiguous.
int64_t p_find_name(const std::vector<std::string>& names, std::string_view name, bool ignore_case);

// The type is a single-precision float, whose printed value can't be matched back exactly.
bool is_single_precision(zevod::engine_t engine, std::string_view type_name);

// Whether a statement's table reference names the catalog table. On engines without schemas the
// reference's missing qualifier means `default_name` and the table lives in `schema_name` (the
// database); on engines with schemas both come from the engine's default schema and the table's
// own name.
bool reference_is_table(zevod::engine_t engine, zevod::name_case_t name_case,
                        const zevod::sql_table_reference_t& reference, std::string_view default_name,
                        std::string_view schema_name, const zevod::table_t& table);
// The reference as a name text: schema.table on engines with schemas, the table alone elsewhere.
std::string reference_table_name(zevod::engine_t engine, const zevod::sql_table_reference_t& reference);

// ---- Row edits -------------------------------------------------------------------------------
//
// One guarded UPDATE by key per save: it changes the row only while its key still matches exactly
// one row. It goes on the tab's own link (waiting in edit_sql while the link connects), else on
// the connection's worker. Refusals land in edit_refusal, outcomes in edit_error; a successful
// save writes the new texts into the grid's cells.

// Save of the row dialog: the new texts, one per result column, of a visible row of `result`, one
// of the session's results.
void send_row_edit(query_session_t& session, const query_result_t& result, int64_t visible_row,
                   const std::vector<std::string>& values);
// The WHERE condition naming a stored row by its key; a changed key column takes its new text.
// A key cell is written as the value the server sent (append_cell_literal); when one can't be,
// the answer is empty and `refusal` (when given) says why.
std::string row_key_match(zevod::engine_t engine, const query_result_t& result, int64_t row,
                          const std::vector<int64_t>& key_columns, const std::vector<std::string>& origins,
                          const std::vector<int64_t>& changed_columns, const std::vector<std::string>& new_values,
                          std::string* refusal = nullptr);
// Appends cell (row, column) of the result as the engine's literal of exactly the value the server
// sent: NULL as NULL, a text shown as hex as its own bytes (append_text_bytes_literal), any other
// cell as append_sql_literal writes its text for the column's kind. Where no literal gives the
// value back (a text the engine could not read, bytes the session can't carry) nothing is
// appended and the answer says why; else it is empty.
std::string append_cell_literal(std::string& out, zevod::engine_t engine, const zevod::result_t& result, int64_t row,
                                int64_t column);
// Why a statement of generated SQL can't go to the engine as it is, or empty: every session but
// SQLite's speaks UTF-8 (names and values it is sent in other bytes would be refused or changed).
std::string unsendable_sql_reason(zevod::engine_t engine, std::string_view sql);
// Stores the statement and submits it, or leaves it waiting for the tab's link. `end_session`: a
// server session to end first (0 for none).
void send_edit_request(query_session_t& session, connection_session_t& connection, const query_result_t& result,
                       std::string_view statement, bool reloading, uint32_t end_session);
void submit_row_edit(query_session_t& session, connection_session_t& connection);
void drop_waiting_edit(query_session_t& session);
// Reload row of the row dialog: reads the edited row back by its old or its new key, ending first
// the lost session that may still hold an unanswered UPDATE.
void reload_edited_row(query_session_t& session);
void take_row_reload_reply(query_session_t& session, const zevod::reply_t& reply);
struct changed_rows_t {
    int64_t rows = 0;
    bool known = false;
};
changed_rows_t edit_changed_rows(const zevod::reply_t& reply);
void note_unknown_edit(query_session_t& session, uint32_t session_id, std::string_view started,
                       std::string_view started_failure);
void cancel_row_edit(query_session_t& session);
// The reply to the tab's edit request (edit_request_id): an UPDATE, a reload or a session end.
void take_row_edit_reply(query_session_t& session, connection_session_t& connection, zevod::reply_t& reply);
void take_end_session_reply(query_session_t& session, connection_session_t& connection, zevod::reply_t& reply);

// ---- Undo of edits inside a transaction --------------------------------------------------------

// The record of the edited row (found by its key, else added) with the edited columns' old texts.
// Gives its index in edits_in_transaction.
size_t note_edit_undo(query_session_t& session, const query_result_t& result);
// The first stored row whose key cells equal the texts; -1 when none (a NULL key cell never does).
// `key_forms` gives each key's form (absent: every key is TEXT); a cell matches only in its form.
int64_t find_row_by_key(const query_result_t& result, const std::vector<int64_t>& key_columns,
                        const std::vector<std::string>& keys,
                        const std::vector<zevod::cell_form_t>* key_forms = nullptr);
// Writes every recorded old text back; gives whether any cell was restored. The records stay.
bool restore_edited_cells(query_session_t& session);
void forget_edit_undos(query_session_t& session);
bool session_holds_transaction(const query_session_t& session);

}  // namespace vornel
