// A schema tab's work with the server, once a frame for the active tab (and for every tab whose
// apply is under way, shown or not): finishing an ended apply run (finish.cpp), taking a newly
// read table list as the saved schema and carrying the tab's edits onto it (tables.cpp), and
// rebuilding the pending statements, engine checks and retype warnings only when something they
// depend on moved (pending.cpp). Also the small text operations these share with the review and
// the ALTER view.
//
// UI thread only, but for the recompute of the pending change and the reading of typed SQL, which
// run on the refresh worker (refresh_worker.cpp) over copies when they are big. The tab never
// writes to a server itself: its statements run on its query session, and reads go through the
// connection's workers.
#pragma once

#include <cstdint>
#include <optional>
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
#include "zevod/worker.h"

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
bool same_sql_statements(std::string_view a, std::string_view b, zevod::engine_t engine,
                         const zevod::sql_rules_t& rules);
// How the column stands as far as an outside change is concerned: its type, its NULL word or both.
std::string said(const zevod::schema_column_t& column, const outside_column_change_t& change);

// ---- Finishing an applied run (finish.cpp) -------------------------------------------------------

void finish_schema_run(schema_tab_t& state, tab_t& tab, query_session_t& session);
// The end of an apply's row checks (apply.cpp): the refusal naming the rows that don't fit, or
// the plan's statements sent.
void finish_schema_row_checks(schema_tab_t& state, tab_t& tab, query_session_t& session);
// The end of a plan run with its checks inside (apply.cpp): true when a check found rows that
// don't fit or a statement was refused, the whole run rolled back, and the tab now says why.
bool finish_checked_schema_run(schema_tab_t& state, query_session_t& session);
// The end of a plan run whose first UPDATEs ran with its checks (apply.cpp): true when a check
// found rows that don't fit or a statement before the plan's schema statements failed, the rows
// rolled back, and the tab now says why.
bool finish_rows_first_run(schema_tab_t& state, query_session_t& session);
// The plan's statements sent on the tab's query session (apply.cpp).
void run_schema_statements(tab_t& tab, schema_tab_t& state, connection_session_t& connection);
// The apply past its rows rehearsal's choice: the rows checked before the plan (or inside its run),
// then the plan rehearsed on empty copies and run (apply.cpp).
void check_schema_rows_then_run(tab_t& tab, schema_tab_t& state, connection_session_t& connection);

// ---- The rehearsal on copies of the tables (rehearsal.cpp) ---------------------------------------

// The plan rehearsed first where the server can't undo a statement and the plan can be tried on
// copies; else its statements sent at once.
void run_or_rehearse_schema_statements(tab_t& tab, schema_tab_t& state, connection_session_t& connection);
// A typed plan whose statements the row checks can't follow, tried on copies of its tables holding
// their rows with its checks between its statements, in place of the checks before it: false
// where the plan isn't one (or can't be tried so), and the apply goes on as for any other.
bool rehearse_schema_rows(tab_t& tab, schema_tab_t& state, connection_session_t& connection);
// Why a rollback wouldn't undo the typed plan's UPDATEs, DELETEs or INSERTs before its first
// schema statement (zevod::rows_first_unrolled), where the apply checks the plan's rows before it
// rather than on copies holding them (too many rows, statements the copies can't take): the
// checks then read the rows as they stand, without running those statements first. Empty for any
// other plan.
std::string schema_rows_checked_as_they_stand(const tab_t& tab, const schema_tab_t& state,
                                              const connection_session_t& connection);
// The step of the session's run that gave `result` (query_result_t::step), null where none did
// (the run's own stop): by its place in the run, never its text, for a plan may repeat a statement
// or hold one the same as a check's.
const zevod::run_step_t* run_step_of(const query_session_t& session, const query_result_t& result);
// The check of `checks` (those the run was made of) whose query gave `result`, or null.
const zevod::row_check_t* run_check_of(const query_session_t& session, const query_result_t& result,
                                       std::span<const zevod::row_check_t> checks);
// A plan whose rows its checks asked in place of copies holding them, refused by them (not
// cancelled): tried on those copies after all, for the server's own words at the statement it
// stops at. True where that rehearsal started and the refusal was taken back.
bool rehearse_refused_rows_check(tab_t& tab, schema_tab_t& state, const query_session_t& session);
// The end of a rehearsal's run: the refusal in the server's words, or the next step.
void finish_schema_rehearsal(schema_tab_t& state, tab_t& tab, query_session_t& session, bool reading);
// The review's note on a plan that runs unrehearsed though the server may stop it part way,
// naming the statements that run without a way back; empty when there is none.
std::string schema_rehearsal_note(const tab_t& tab, const schema_tab_t& state, const connection_session_t& connection);

// How the apply tries the plan on copies of its tables: not at all, on copies holding the rows,
// or on empty ones.
enum class schema_rehearsal_kind_t : uint8_t { NONE = 0, ROWS = 1, EMPTY = 2 };
schema_rehearsal_kind_t schema_plan_rehearsal(const tab_t& tab, const schema_tab_t& state,
                                              const connection_session_t& connection);
// What a probe of zevod::rehearsal_probes found that makes the plan unproven (another database's
// foreign key, a trigger), from its answer's count and example; empty when nothing.
std::string schema_probe_unheld(const zevod::row_check_t& check, const zevod::cell_value_t& count,
                                const zevod::cell_value_t& example);

// ---- The review's check before its Apply (review_check.cpp) --------------------------------------

// When the review opens for a MariaDB plan the apply tries on copies: what those copies can't hold
// (another database's foreign keys into its tables, triggers where it writes rows, views and
// functions it reads that can't be copied) is read on the connection's own session, without
// waiting; the review says it is checking, and Apply waits for the answer. A plan the answer
// names unproven gets the review's note, and its apply runs it as such.
void start_schema_review_check(const tab_t& tab, schema_tab_t& state, connection_session_t& connection);
// Once a frame while the review is open: a check whose connection went or changed fails.
void update_schema_review_check(const tab_t& tab, schema_tab_t& state);
// The check is under way.
bool schema_review_checking(const schema_tab_t& state);
// At the apply, where the rehearsal found the plan unproven (`keys`: another database's key or a
// trigger; else a view or function the copies lack): when the review named this plan unproven for
// that reason (or couldn't check it), the plan's statements are sent as they are, and true; else
// false, and the rehearsal stops the apply.
bool run_review_named_unproven(tab_t& tab, schema_tab_t& state, connection_session_t* connection, bool keys);
// The reply dispatch's taker of the check's reads (take_schema_review_reply_hook).
bool take_schema_review_reply(connection_session_t& connection, zevod::reply_t& reply);

// ---- Pending changes (pending.cpp) ---------------------------------------------------------------

// An ended run of the tab's finished (an apply's next step started) and a newly read table list
// taken: the first steps of the tab's refresh.
void take_schema_runs_and_tables(schema_tab_t& state, tab_t& tab);
// The same for every open schema tab not shown whose apply is under way, so that an apply goes
// on from one step to the next whichever tab is shown (the shown tab's update does it for that
// tab). Once a frame, after the replies are taken.
void continue_schema_applies();

// The tab's bookkeeping, the pending change recomputed now when it is due and any recompute
// under way waited for: afterwards the pending change is that of the model as it is. For what
// must not act on a stale plan (the review, Apply, undoing typed SQL).
void refresh_schema_tab(schema_tab_t& state, tab_t& tab);
// The same in the frame: a big recompute goes to the refresh worker, and its answer is taken in a
// later frame (state.refresh_generation stays at least 0 until then); what the tab shows catches
// up then.
void refresh_schema_tab_in_frame(schema_tab_t& state, tab_t& tab);
// The pending change made current without the rest of the bookkeeping: a recompute under way is
// waited for, a due one made now.
void settle_pending_change(schema_tab_t& state, tab_t& tab);

// What a reading of typed SQL was made over, checked when its answer is taken: the model's and
// the saved schema's versions, the ALTER view's text version read before, and the one it reads.
struct typed_read_key_t {
    int64_t version = 0;
    int64_t saved_version = 0;
    int64_t sql_editor_version = -1;
    int64_t editor_version = 0;
};
// A reading of typed SQL that goes with a recompute: the text (pending_inputs_t::typed_text) is
// read into a model first, and the pending change is that model's.
struct typed_read_inputs_t {
    typed_read_key_t key;
    zevod::name_case_t name_case;
    std::vector<std::string> bare_schemas;
    schema_typing_place_t place;
};
struct typed_read_t {
    typed_read_key_t key;
    schema_sql_read_t read;
};

// Everything the recompute of the pending change reads, copied off the tab and its connection.
struct pending_inputs_t {
    std::string tab_id;
    bool known = false;  // the engine is known; without it nothing is made
    zevod::engine_t engine = zevod::engine_t::MARIADB;
    zevod::sql_rules_t rules;  // the lexical rules of the tab's session (its string and quote modes)
    std::string server_version;
    bool new_database = false;
    zevod::schema_t schema;
    zevod::schema_t saved_schema;
    std::vector<zevod::schema_rename_t> renames;
    std::vector<zevod::table_t> live;
    int64_t tables_version = -1;
    bool typed = false;  // the ALTER view's SQL belongs to the model and is not the made text
    std::string typed_text;
    std::vector<zevod::schema_problem_t> sql_problems;
    plan_check_t checked;
    std::optional<typed_read_inputs_t> read;
};
// What it gives: the members of schema_tab_t of those names.
struct pending_change_t {
    std::vector<std::string> statements;
    std::vector<std::string> unmade;
    std::vector<std::string> left_as_is;
    std::vector<zevod::schema_problem_t> engine_problems;
    std::vector<zevod::schema_problem_t> change_problems;
    std::vector<zevod::schema_problem_t> retyped;
    bool typed = false;
    int64_t broken = 0;
    std::string sql;
    std::optional<plan_check_t> checked;  // asked (or its last answer kept) only when nothing else blocks
    std::optional<typed_read_t> read;     // the reading of typed SQL it went with
};
pending_inputs_t pending_inputs(const schema_tab_t& state, const tab_t& tab);
// Reads nothing but its inputs: runs on any thread.
pending_change_t compute_pending_change(const pending_inputs_t& in);
// The same, with the typed SQL read first when the inputs ask for it (the refresh worker's job).
pending_change_t compute_schema_refresh(pending_inputs_t in);
// Hands the reading of the ALTER view's text (of that editor version) and the recompute after it
// to the refresh worker; the tab takes both in a later frame, or drops them when its model, saved
// schema or text read moved meanwhile (then the text is read again).
void post_typed_schema_sql(schema_tab_t& state, tab_t& tab, std::string text, int64_t editor_version,
                           std::span<const std::string> bare_schemas);

// ---- The refresh worker (refresh_worker.cpp) -----------------------------------------------------

// Whether a recompute is big enough to leave the frame: a model and saved schema of together more
// columns than schema_refresh_inline_columns.
bool refresh_goes_to_worker(const pending_inputs_t& in);
bool refresh_goes_to_worker(const zevod::schema_t& model, const zevod::schema_t& saved);
extern int64_t schema_refresh_inline_columns;
// Hands the recompute to the worker, replacing one of the same tab still waiting; gives its
// generation.
int64_t post_schema_refresh(pending_inputs_t in);
// The answer of that generation when it is done; one of an older generation is dropped.
std::optional<pending_change_t> take_schema_refresh(std::string_view tab_id, int64_t generation);
// The answer of that generation, waited for (made here when the worker has not started it); none
// when the worker holds no such recompute.
std::optional<pending_change_t> wait_schema_refresh(std::string_view tab_id, int64_t generation);
// A recompute is queued or running, or the answer of that generation waits for the active tab to
// take it (the answer of a tab not shown waits for the tab without keeping the app busy).
bool schema_refresh_pending(std::string_view active_tab_id, int64_t active_generation);

// The line where the statement begins in the text (its first code token), past `repeats` earlier
// copies of it; 0 when not there.
int64_t statement_line(std::string_view text, std::string_view statement, const zevod::sql_rules_t& rules,
                       int64_t repeats = 0);
// How many of `statements` before `at` are the same statement as the one at `at`.
int64_t earlier_copies(std::span<const std::string> statements, int64_t at, const zevod::sql_rules_t& rules);
// How many statement pieces of the text hold at least one error line.
int64_t broken_statement_count(std::string_view text, const zevod::sql_rules_t& rules,
                               std::span<const zevod::schema_problem_t> problems);
struct piece_lines_t {
    std::vector<int64_t> first;
    std::vector<int64_t> last;
};
// First and last line of each piece (views into the text, in order), from line 1.
piece_lines_t piece_lines(std::string_view text, std::span<const std::string_view> pieces);
// Warnings for foreign-key columns retyped to fit the column they point at.
std::vector<zevod::schema_problem_t> retyped_columns(const schema_tab_t& state, zevod::engine_t engine);
std::vector<zevod::schema_problem_t> retyped_columns(const zevod::schema_t& saved, const zevod::schema_t& model,
                                                     std::span<const zevod::schema_rename_t> renames,
                                                     zevod::engine_t engine);
std::string retype_text(const zevod::schema_column_t& column, std::string_view old_type, std::string_view new_type,
                        const zevod::schema_table_t& target_table, const zevod::schema_column_t& target_column);
// The same by names (the table dialog's note on a column that will be retyped).
std::string retype_text(std::string_view column, std::string_view old_type, std::string_view new_type,
                        std::string_view target_table, std::string_view target_column);

}  // namespace vornel
