// A schema tab's work with the server, once a frame for the active tab: finishing an ended apply
// run (finish.cpp), taking a newly read table list as the saved schema and carrying the tab's
// edits onto it (tables.cpp), and rebuilding the pending statements, engine checks and retype
// warnings only when something they depend on moved (pending.cpp). Also the small text
// operations these share with the review and the ALTER view.
//
// UI thread only. The tab never writes to a server itself: its statements run on its query
// session, and reads go through the connection's workers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/queries.h"
#include "app/schema_tab.h"
#include "app/tabs.h"
#include "zevod/catalog.h"
#include "zevod/engine.h"
#include "zevod/schema.h"

namespace vornel {

// ---- Taking the database's tables (tables.cpp) ---------------------------------------------------

// Why the tab's tables cannot be relied on yet; empty when they can.
std::string_view schema_tables_awaited(const tab_t& tab, const schema_tab_t& state);
// Takes a newly read table list of the tab's database, if there is one: seeds or replaces the
// model, or carries the tab's edits (generated or typed) onto the new tables.
void take_schema_tables(schema_tab_t& state, tab_t& tab);
// The tab's database's catalog tables (a view); empty for a new database or none.
std::span<const zevod::table_t> live_tables(const tab_t& tab);
// The statements joined by a blank line ("\nGO\n\n" where the engine has GO batches).
std::string schema_statements_text(std::span<const std::string> statements, zevod::engine_t engine);
// The two texts hold the same statements: the same code tokens byte for byte, statement by statement.
bool same_sql_statements(std::string_view a, std::string_view b, zevod::engine_t engine);
// How the column stands as far as an outside change is concerned: its type, its NULL word or both.
std::string said(const zevod::schema_column_t& column, const outside_column_change_t& change);

// ---- Finishing an applied run (finish.cpp) -------------------------------------------------------

void finish_schema_run(schema_tab_t& state, tab_t& tab, query_session_t& session);
// The end of an apply's row checks (apply.cpp): the refusal naming the rows that don't fit, or
// the plan's statements sent.
void finish_schema_row_checks(schema_tab_t& state, tab_t& tab, query_session_t& session);
// The plan's statements sent on the tab's query session (apply.cpp).
void run_schema_statements(tab_t& tab, schema_tab_t& state, connection_session_t& connection);

// ---- The rehearsal on copies of the tables (rehearsal.cpp) ---------------------------------------

// The plan rehearsed first where the server can't undo a statement and the plan can be tried on
// copies; else its statements sent at once.
void run_or_rehearse_schema_statements(tab_t& tab, schema_tab_t& state, connection_session_t& connection);
// The end of a rehearsal's run: the refusal in the server's words, or the next step.
void finish_schema_rehearsal(schema_tab_t& state, tab_t& tab, query_session_t& session);
// The review's note on a plan that runs unrehearsed though the server may stop it part way,
// naming the statements that run without a way back; empty when there is none.
std::string schema_rehearsal_note(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection);

// ---- Pending changes (pending.cpp) ---------------------------------------------------------------

void refresh_schema_tab(schema_tab_t& state, tab_t& tab);
// The line where the statement begins in the text (its first code token); 0 when not there.
int64_t statement_line(std::string_view text, std::string_view statement, zevod::engine_t engine);
// How many statement pieces of the text hold at least one error line.
int64_t broken_statement_count(std::string_view text, zevod::engine_t engine,
                               std::span<const zevod::schema_problem_t> problems);
struct piece_lines_t {
    std::vector<int64_t> first;
    std::vector<int64_t> last;
};
// First and last line of each piece (views into the text, in order), from line 1.
piece_lines_t piece_lines(std::string_view text, std::span<const std::string_view> pieces);
// Warnings for foreign-key columns retyped to fit the column they point at.
std::vector<zevod::schema_problem_t> retyped_columns(const schema_tab_t& state, zevod::engine_t engine);
std::string retype_text(const zevod::schema_column_t& column, std::string_view old_type, std::string_view new_type,
                        const zevod::schema_table_t& target_table, const zevod::schema_column_t& target_column);
// The same by names (the table dialog's note on a column that will be retyped).
std::string retype_text(std::string_view column, std::string_view old_type, std::string_view new_type,
                        std::string_view target_table, std::string_view target_column);

}  // namespace vornel
