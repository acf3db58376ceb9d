// Applying a schema tab's pending change: whether it may be applied now and why not, the exact
// statements, the review dialog that shows them, and the run on the tab's query session through
// the query pane's guards (read-only connections refuse, production connections ask). How the
// run ended is taken by finish.cpp.
#include <algorithm>
#include <utility>

#include "app/queries.h"
#include "app/sources.h"
#include "app/startup.h"
#include "base/ascii.h"
#include "base/message.h"
#include "base/sentence.h"
#include "base/utf8.h"
#include "editor/drawing.h"
#include "editor/module.h"
#include "panes/query_actions.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "panes/shared/editing.h"
#include "vuzar/app/app_log.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/message_boxes.h"
#include "zevod/ddl_parse.h"
#include "zevod/dialect_ddl.h"
#include "zevod/dialect_transactions.h"
#include "zevod/schema_match.h"
#include "zevod/schema_rows.h"
#include "zevod/sql_text.h"

namespace vornel {

namespace {

vuzar::dialog_t review_dialog;

std::string_view trimmed(std::string_view text) {
    return base::trim_blanks(text);
}

// The database the run works in: the new name of a new-database tab, else the tab's database.
std::string run_database(const tab_t& tab) {
    return tab.new_database ? std::string(trimmed(tab.new_database_name)) : tab.database;
}

// The check's refusal from its row: how many rows don't fit and one of their values.
std::string check_refusal(const zevod::row_check_t& check, const query_result_t& r) {
    zevod::cell_value_t count = zevod::read_result_cell(r.result, 0, 0);
    zevod::cell_value_t example = zevod::read_result_cell(r.result, 0, 1);
    return zevod::row_check_refusal(check, count.is_null ? std::string_view() : count.text, example.text,
                                    example.is_null);
}

std::string plan_refusal(std::string_view error) {
    return base::message("The server refuses the changes: %. Nothing was run.", base::inner_sentence(error));
}

// The review's warning and the refusal's last line where the rows were checked as they stand.
// `why` is the reason rows_first_unrolled gives.
std::string rows_as_they_stand(std::string_view why) {
    return base::message(
        "The rows were checked as they stand, before the changes' first UPDATE, DELETE or INSERT: %, so they were not "
        "tried first.",
        why);
}

std::string checks_failed(const query_result_t& failed) {
    return base::message("The rows could not be checked before the change%: %. Nothing was run.",
                         failed.cancelled ? " (cancelled)" : "", base::inner_sentence(failed.result.error));
}

// The apply ends refused before anything of the plan stayed done.
void refuse_apply(schema_tab_t& state, std::string refusal) {
    state.run_failed = true;
    state.run_refused = true;
    state.run_error = std::move(refusal);
    state.run_error_version = state.version;
    state.applied.clear();
    state.applied_ran = -1;
}

}  // namespace

std::string schema_apply_blocked(const tab_t& tab, const connection_session_t* connection, const schema_tab_t& state) {
    const query_session_t* session = find_query_session(tab.id);
    if (session && session->running) return "Applying…";
    if (!connection) return tab.new_database ? "Pick the server under Create on…" : "The tab's connection is gone";
    if (connection->ro) return "Read-only connection";
    if (connection->state != connection_state_t::CONNECTED)
        return base::message("Not connected to %", connection->name);
    if (tab.new_database) {
        if (trimmed(tab.new_database_name).empty()) return "Name the database";
        if (state.schema.tables.empty()) return "Add tables to create the database";
    }
    if (state.pending_statements.empty()) return "Nothing to apply";
    for (const schema_tab_problem_t& p : schema_problems(state)) {
        if (p.is_warning || p.source == schema_problem_source_t::RUN) continue;
        if (p.line > 0) return base::message("Line % has an error: %", p.line, p.message);
        return std::string(p.message);
    }
    if (state.waiting_for_tables_version >= 0) return "Waiting for the tables to load";
    if (tab.new_database) return {};
    return std::string(schema_tables_awaited(tab, state));
}

bool can_apply_schema(const tab_t& tab, const connection_session_t* connection, const schema_tab_t& state) {
    return schema_apply_blocked(tab, connection, state).empty();
}

std::vector<std::string> schema_apply_statements(const tab_t& tab, const connection_session_t& connection,
                                                 const schema_tab_t& state) {
    std::vector<std::string> statements;
    if (tab.new_database)
        statements.push_back(zevod::create_database_sql(connection.engine, trimmed(tab.new_database_name)));
    statements.insert(statements.end(), state.pending_statements.begin(), state.pending_statements.end());
    return statements;
}

bool changes_drop_data(const schema_tab_t& state, const zevod::sql_rules_t* rules) {
    zevod::schema_match_t match = zevod::match_schemas(state.saved_schema, state.schema, state.renames);
    for (size_t t = 0; t < state.saved_schema.tables.size(); t++) {
        if (match.table_in_second[t] < 0) return true;
        for (int64_t partner : match.columns_in_second[t])
            if (partner < 0) return true;
    }
    // Typed statements the model doesn't follow (a partition dropped, rows deleted) and the drop
    // inside a table's remake: read for what they do.
    return std::any_of(
        state.pending_statements.begin(), state.pending_statements.end(),
        [&](const std::string& statement) { return zevod::p_drops_data(statement, state.engine, rules); });
}

bool changes_rows(const schema_tab_t& state, const zevod::sql_rules_t* rules) {
    return state.pending_typed && std::any_of(state.pending_statements.begin(), state.pending_statements.end(),
                                              [&](const std::string& statement) {
                                                  return zevod::p_changes_rows(statement, state.engine, rules);
                                              });
}

namespace {

// The run's statements that can't go inside its transaction, on an engine that changes a schema in one.
std::vector<zevod::outside_transaction_t> outside_transaction(const tab_t& tab, const connection_session_t& connection,
                                                              const schema_tab_t& state) {
    return zevod::outside_transaction_statements(connection.engine, schema_apply_statements(tab, connection, state),
                                                 tab_sql_rules(&tab));
}

// The review's line naming them: the plan then runs one statement at a time, and says so.
std::string outside_transaction_warning(std::span<const zevod::outside_transaction_t> outside) {
    std::string named;
    for (size_t i = 0; i < outside.size(); i++) {
        std::string_view joint = i == 0 ? "" : i + 1 == outside.size() ? " and " : ", ";
        named += base::message("%1%2 (statement %3)", joint, outside[i].what, outside[i].statement + 1);
    }
    return base::message(
        "% can't run inside a transaction, so these changes run one statement at a time: a "
        "statement the server refuses leaves the ones before it done.",
        named);
}

// The user chose to run the pending plan one statement at a time after the server refused it as
// one transaction.
bool p_one_at_a_time_chosen(const schema_tab_t& state) {
    return state.one_at_a_time_chosen && state.one_at_a_time_plan == state.pending_statements;
}

}  // namespace

bool schema_apply_as_script(const tab_t& tab, const connection_session_t& connection, const schema_tab_t& state) {
    if (state.pending_statements.empty() || !zevod::p_transactional_ddl(connection.engine)) return false;
    return !p_one_at_a_time_chosen(state) && outside_transaction(tab, connection, state).empty();
}

namespace {

std::string one_at_a_time_tab;  // the tab whose question is open; empty: none (UI thread)

// The statement the server refused inside the plan's transaction, clipped for a box.
std::string refused_statement(const schema_tab_t& state) {
    std::string_view sql = base::trim_blanks(state.one_at_a_time_plan[(size_t)state.one_at_a_time_refused]);
    std::string shown(sql.substr(0, base::utf8_clip(sql, 400)));
    if (shown.size() < sql.size()) shown += "…";
    return shown;
}

app_box_t one_at_a_time_box(const schema_tab_t& state) {
    app_box_t box;
    box.title = "Run the changes one statement at a time?";
    box.message = base::message(
        "%1 refused the changes, run as one transaction, and nothing was run. Statement %2 "
        "of %3 %4:\n%5",
        zevod::ENGINES[state.engine].display_name, state.one_at_a_time_refused + 1, state.one_at_a_time_plan.size(),
        schema_refused_why(state), refused_statement(state));
    box.detail =
        "One statement at a time, each statement is saved as it runs: if the server refuses one part way, the ones "
        "before it stay done and the rest don't run.";
    box.accept = "Run one at a time";
    box.cancel = "Cancel";
    box.name = "one_at_a_time";
    return box;
}

}  // namespace

std::string_view schema_refused_why(const schema_tab_t& state) {
    return state.one_at_a_time_enum ? "uses an enum value that an earlier statement adds, which is allowed only once "
                                      "that statement is committed"
                                    : "can't run inside a transaction";
}

void update_schema_one_at_a_time_prompt(vuzar::ui_t& ui, tab_t& tab) {
    schema_tab_t& state = schema_tab_state(tab.id);
    bool asking = one_at_a_time_tab == tab.id;
    if (state.one_at_a_time_plan.empty() || state.one_at_a_time_chosen) {
        if (asking) one_at_a_time_tab.clear();
        return;
    }
    // The offer holds while the plan it was made for is the pending one; an edit ends it.
    if (state.changes_need_refresh || state.waiting_for_tables_version >= 0) return;
    if (state.one_at_a_time_plan != state.pending_statements) {
        state.one_at_a_time_plan.clear();
        if (asking) {
            one_at_a_time_tab.clear();
            app_hooks.message_box_close(ui, SCHEMA_ONE_AT_A_TIME_BOX_ID);
        }
        return;
    }
    connection_session_t* connection = find_connection(tab.source);
    if (!asking) {
        // Asked once the tab can apply again (its tables read after the refused run).
        if (!one_at_a_time_tab.empty() || !can_apply_schema(tab, connection, state)) return;
        one_at_a_time_tab = tab.id;
        app_hooks.message_box_open(ui, SCHEMA_ONE_AT_A_TIME_BOX_ID, one_at_a_time_box(state));
        return;
    }
    box_answer_t answer = app_hooks.message_box_answer(ui, SCHEMA_ONE_AT_A_TIME_BOX_ID);
    if (answer == box_answer_t::NONE) return;
    one_at_a_time_tab.clear();
    if (answer != box_answer_t::ACCEPT) {
        state.one_at_a_time_plan.clear();
        return;
    }
    vuzar::app_log("Running the schema changes of % one statement at a time", tab.name);
    state.one_at_a_time_chosen = true;
    apply_schema_changes(tab, state);
}

void build_schema_one_at_a_time_prompt(vuzar::ui_t& ui, const tab_t& tab) {
    if (one_at_a_time_tab != tab.id) return;
    const schema_tab_t& state = schema_tab_state(tab.id);
    if (!state.one_at_a_time_plan.empty())
        app_hooks.message_box(ui, SCHEMA_ONE_AT_A_TIME_BOX_ID, one_at_a_time_box(state));
}

bool schema_one_at_a_time_asking(std::string_view tab_id) {
    return !one_at_a_time_tab.empty() && one_at_a_time_tab == tab_id;
}

void request_schema_apply(vuzar::ui_t& ui, tab_t& tab) {
    schema_tab_t& state = schema_tab_state(tab.id);
    read_typed_schema_sql(tab, state, false);
    refresh_schema_tab(state, tab);
    connection_session_t* connection = find_connection(tab.source);
    if (!can_apply_schema(tab, connection, state)) return;
    set_editor_text(
        schema_review_editor_id(tab),
        shown_schema_sql(schema_statements_text(schema_apply_statements(tab, *connection, state), connection->engine)));
    state.reviewed_sql = state.pending_sql;
    const zevod::sql_rules_t rules = tab_sql_rules(&tab);
    state.reviewed_drops = changes_drop_data(state, &rules);
    state.reviewed_warnings.clear();
    for (const zevod::schema_problem_t& p : state.change_problems)
        if (p.is_warning) state.reviewed_warnings.push_back(p.message);
    if (changes_rows(state, &rules)) state.reviewed_warnings.emplace_back("These changes delete or change rows.");
    std::vector<zevod::outside_transaction_t> outside = outside_transaction(tab, *connection, state);
    if (!outside.empty()) state.reviewed_warnings.push_back(outside_transaction_warning(outside));
    if (outside.empty() && p_one_at_a_time_chosen(state))
        state.reviewed_warnings.push_back(base::message(
            "Statement %1 %2, as %3 said when it refused these changes as one transaction, so they run one statement "
            "at a time: a statement the server refuses leaves the ones before it done.",
            state.one_at_a_time_refused + 1, schema_refused_why(state),
            zevod::ENGINES[connection->engine].display_name));
    if (std::string note = schema_rehearsal_note(tab, state, *connection); !note.empty())
        state.reviewed_warnings.push_back(std::move(note));
    if (std::string why = schema_rows_checked_as_they_stand(tab, state, *connection); !why.empty())
        state.reviewed_warnings.push_back(rows_as_they_stand(why));
    start_schema_review_check(tab, state, *connection);
    vuzar::dialog_open(ui, vuzar::p_id(SCHEMA_REVIEW_ID), review_dialog, 0);
}

// The plan's statements, sent once its rows were found to fit (and its rehearsal passed).
void run_schema_statements(tab_t& tab, schema_tab_t& state, connection_session_t& connection) {
    vuzar::app_log("Applying schema changes to %", tab.name);
    std::vector<std::string> statements = schema_apply_statements(tab, connection, state);
    note_applied_statements(state, state.pending_statements);
    state.applied_typed = state.pending_typed;
    state.applied_left_as_is = state.pending_left_as_is;
    state.applied_unheld.clear();
    for (const zevod::table_t& table : live_tables(tab))
        if (table.foreign_keys_unheld) state.applied_unheld.push_back(table.name);
    // The row checks' production question, answered yes, was asked for this plan too.
    bool answered = std::exchange(state.production_answered, false);
    // The plan's statements as steps, after a new database's CREATE.
    zevod::statement_run_t plain;
    plain.create_database_first = tab.new_database;
    for (size_t i = 0; i < statements.size(); i++) {
        int64_t k = (int64_t)i - (tab.new_database ? 1 : 0);
        plain.add(statements[i], k < 0 ? zevod::step_role_t::FRAME : zevod::step_role_t::PLAN, k);
    }
    // Where the engine changes a schema in a transaction the plan is one script: the runner rolls
    // it all back when a statement is refused, and sets SQLite's foreign keys around its
    // transaction (a remake turns them off first and on last, and checks them before the COMMIT).
    if (schema_apply_as_script(tab, connection, state)) {
        if (state.row_checks.empty()) {
            plain.create_database_first = false;
            plain.script = schema_statements_text(statements, connection.engine);
            state.apply_stage = apply_stage_t::RUNNING;
            request_statement_run(tab, run_database(tab), plain, answered);
            return;
        }
        // A typed plan's checks run inside that script, each just before the statement it
        // guards: the runner stops and rolls back at a check that finds rows that don't fit, so
        // the plan's work is done once and commits only when every check passed. The checks'
        // own statements pass the guards as the run's own, and their queries read: a
        // production connection asks once, for the plan. The stage stays while that question
        // waits; the next apply starts afresh.
        zevod::statement_run_t run = zevod::checked_plan(state.row_checks, statements, tab_sql_rules(&tab));
        state.apply_stage = apply_stage_t::RUNNING_CHECKED;
        request_statement_run(tab, run_database(tab), run, answered);
        return;
    }
    if (state.rows_first_in_run) {
        // The checks read the rows the plan's first UPDATEs leave, inside their transaction: a
        // check that finds rows that don't fit stops the run and its ending rolls them back; else
        // they commit and the plan goes on, its UPDATEs done once.
        zevod::statement_run_t run = zevod::rows_first_checked_plan(state.row_checks, statements, tab_sql_rules(&tab));
        state.apply_stage = apply_stage_t::RUNNING_ROWS_FIRST;
        request_statement_run(tab, run_database(tab), run, answered);
        return;
    }
    state.rows_first_in_run = false;
    state.apply_stage = apply_stage_t::RUNNING;
    request_statement_run(tab, run_database(tab), plain, answered);
}

void apply_schema_changes(tab_t& tab, schema_tab_t& state) {
    settle_pending_change(state, tab);
    state.creating_database.assign(trimmed(tab.new_database_name));
    state.creating_connection = tab.source;
    connection_session_t* connection = find_connection(tab.source);
    if (!can_apply_schema(tab, connection, state)) return;
    // On a production connection nothing of the apply goes out before its question: the row
    // checks and the rehearsal make and fill tables of their own, and a rehearsal that could reach
    // past its scratch database would have written before the user said yes.
    bool answered = std::exchange(state.production_plan_answered, {}) == state.pending_statements &&
                    !state.pending_statements.empty();
    if (connection->prod && !connection->ro && !answered) {
        production_prompt_t p;
        p.tab_id = tab.id;
        p.database = run_database(tab);
        p.statements = state.pending_statements;
        p.schema_plan = true;
        production_prompt = std::move(p);
        app_hooks.message_box_open(app_ui(), PRODUCTION_BOX_ID, production_box());
        return;
    }
    state.apply_hold.hold();
    clear_run_error(state);
    state.stopped_part_way = 0;
    state.row_checks.clear();
    state.apply_stage = apply_stage_t::IDLE;
    state.rows_first_in_run = false;
    state.production_answered = answered;
    // A typed plan is checked by its own statements: where it runs as one script, inside that
    // run, each check just before the statement it guards.
    bool in_run = !tab.new_database && state.pending_typed && schema_apply_as_script(tab, *connection, state);
    // MariaDB: a typed plan whose statements the checks can't follow is tried with its rows on
    // copies of its tables, its checks between its statements there, in place of the checks here.
    if (!in_run && rehearse_schema_rows(tab, state, *connection)) return;
    check_schema_rows_then_run(tab, state, *connection);
}

void check_schema_rows_then_run(tab_t& tab, schema_tab_t& state, connection_session_t& on) {
    connection_session_t* connection = &on;
    bool in_run = !tab.new_database && state.pending_typed && schema_apply_as_script(tab, on, state);
    // Else a plan whose first UPDATEs leave what a rollback doesn't undo (a table that can't roll
    // back, AUTO_INCREMENT numbers, a sequence) has its rows checked as they stand: the checks'
    // transaction would leave that done, and the plan do it again.
    state.row_checks_as_they_stand =
        in_run ? std::string() : schema_rows_checked_as_they_stand(tab, state, *connection);
    std::span<const std::string> plan;
    if (!tab.new_database && state.pending_typed) {
        plan = state.pending_statements;
        std::span<const zevod::table_t> live;
        std::span<const std::string> bare_schemas;
        if (const connection_database_t* database = tab_database(tab)) {
            live = database->tables;
            bare_schemas = database->bare_schemas;
        }
        state.row_checks =
            zevod::typed_plan_row_checks(connection->engine, tab_sql_rules(&tab), state.saved_schema, state.schema,
                                         state.renames, plan, in_run, live, bare_schemas, connection->server_version);
    } else if (!tab.new_database) {
        state.row_checks = zevod::schema_row_checks(connection->engine, state.saved_schema, state.schema, state.renames,
                                                    connection->server_version);
    }
    // A plan whose first UPDATEs a rollback undoes, not run as one script (an engine whose schema
    // statements commit, or a plan holding one that can't run in a transaction): the checks run
    // inside the plan's own run, after its rehearsal (whose scratch database would commit them),
    // so those UPDATEs run once. A check whose copy is converted by an ALTER, which would commit
    // them, reads them from a session of its own. Not on SQLite, which refuses the run's ending
    // (its ROLLBACK) once the plan's COMMIT has ended the transaction.
    bool rows_first = zevod::p_changes_rows_first(plan, tab_sql_rules(&tab)) &&
                      state.row_checks_as_they_stand.empty() && connection->engine != zevod::engine_t::SQLITE;
    // With no checks too, on MariaDB and MySQL, where a plan of several statements holds more than
    // those UPDATEs: one the rows stop (a foreign key, a value out of range) rolls back those before
    // it, which empty copies can't try.
    bool rows_first_alone =
        rows_first && plan.size() > 1 &&
        (connection->engine == zevod::engine_t::MARIADB || connection->engine == zevod::engine_t::MYSQL);
    if ((state.row_checks.empty() && !rows_first_alone) || in_run) {
        run_or_rehearse_schema_statements(tab, state, *connection);
        return;
    }
    if (rows_first) {
        state.rows_first_in_run = true;
        run_or_rehearse_schema_statements(tab, state, *connection);
        return;
    }
    // The rows first, as a run of its own on the tab's connection: shown as running, and
    // cancelled like any run; the statements follow from finish_schema_run. A check's setup and
    // after statements give no rows; each check removes what it made once it has read its rows,
    // and the run's ending removes it all again (and rolls back), since a failed or cancelled
    // statement stops the run before that.
    vuzar::app_log("Checking the rows of % for the schema changes", tab.name);
    zevod::statement_run_t run = zevod::row_check_run(
        state.row_checks, state.row_checks_as_they_stand.empty() ? plan : std::span<const std::string>(),
        tab_sql_rules(&tab));
    // The checks' own statements make, fill and drop their temporary tables and functions: they
    // pass the guards as the run's own. A production connection asked its question before the
    // apply began, and its yes covers the checks (the plan's UPDATEs may run first in them).
    state.apply_stage = apply_stage_t::CHECKING_ROWS;
    state.row_checks_version = state.version;
    request_statement_run(tab, run_database(tab), run, state.production_answered);
    // A production question may wait for the run (the plan's UPDATEs run first): the checks are
    // still what it runs once answered, and a yes covers the plan after them, which isn't asked
    // again (finish_schema_row_checks); a no sends nothing.
    const query_session_t* session = find_query_session(tab.id);
    if ((!session || !session->running) && production_prompt.tab_id != tab.id) state.apply_stage = apply_stage_t::IDLE;
}

void schema_plan_answered(tab_t& tab, std::span<const std::string> statements) {
    schema_tab_t* state = find_schema_tab(tab.id);
    if (!state || !std::equal(statements.begin(), statements.end(), state->pending_statements.begin(),
                              state->pending_statements.end()))
        return;
    state->production_plan_answered = state->pending_statements;
    apply_schema_changes(tab, *state);
}

bool finish_checked_schema_run(schema_tab_t& state, query_session_t& session) {
    std::vector<zevod::row_check_t> checks = std::move(state.row_checks);
    state.row_checks.clear();
    // A run rolled back whole keeps, after its own error, the answer of the statement it stopped
    // at (the script run's guards); anything else (a cancel, a run that ran, a connection lost
    // with the outcome unknown) is told as any apply's ending.
    if (!session.bulk_run || session.results.size() < 2) return false;
    const query_result_t& run = session.results[0];
    const query_result_t& stop = session.results[1];
    if (run.result.kind != zevod::result_kind_t::ERROR || run.result.outcome_unknown || stop.cancelled) return false;
    std::string refusal;
    const zevod::run_step_t* step = run_step_of(session, stop);
    if (stop.result.kind == zevod::result_kind_t::ERROR) {
        bool own = step && (step->role == zevod::step_role_t::CHECK || step->role == zevod::step_role_t::OWN);
        refusal = own ? checks_failed(stop) : plan_refusal(stop.result.error);
    } else if (const zevod::row_check_t* check = run_check_of(session, stop, checks)) {
        refusal = check_refusal(*check, stop);
    }
    if (refusal.empty()) return false;
    refuse_apply(state, std::move(refusal));
    return true;
}

bool finish_rows_first_run(schema_tab_t& state, query_session_t& session) {
    state.rows_first_in_run = false;
    std::vector<zevod::row_check_t> checks = std::move(state.row_checks);
    state.row_checks.clear();
    // The run's COMMIT, its last step of its own, makes the plan's first UPDATEs and the checks'
    // reads final.
    const std::vector<zevod::run_step_t>& steps = session.run.steps;
    int64_t commit = (int64_t)steps.size();
    while (commit > 0 && steps[(size_t)commit - 1].role != zevod::step_role_t::FRAME) commit--;
    commit--;
    for (const query_result_t& r : session.results) {
        const zevod::run_step_t* step = run_step_of(session, r);
        if (r.result.kind == zevod::result_kind_t::ERROR) {
            // Past the COMMIT the plan's own statements ran one at a time: told as any apply's
            // ending. Before it, its transaction was rolled back: nothing stays done.
            if (!step || r.step >= commit) return false;
            bool planned = step->role == zevod::step_role_t::PLAN;
            refuse_apply(state, planned && !r.cancelled ? plan_refusal(r.result.error) : checks_failed(r));
            return true;
        }
        if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
        const zevod::row_check_t* check = run_check_of(session, r, checks);
        if (!check) continue;
        std::string refusal = check_refusal(*check, r);
        if (refusal.empty()) continue;
        refuse_apply(state, std::move(refusal));
        return true;
    }
    return false;
}

void finish_schema_row_checks(schema_tab_t& state, tab_t& tab, query_session_t& session) {
    // The checks ran with writes allowed only where the production question was asked for them
    // (the plan's UPDATEs run first) and answered yes: that answer is the plan's too.
    state.production_answered = session.writes_allowed;
    std::vector<zevod::row_check_t> checks = std::move(state.row_checks);
    state.row_checks.clear();
    std::string refusals;
    bool rows_refused = false;
    std::vector<bool> answered(checks.size(), false);
    size_t at = 0;  // checks answered
    for (const query_result_t& r : session.results) {
        const zevod::run_step_t* step = run_step_of(session, r);
        if (r.result.kind == zevod::result_kind_t::ERROR) {
            // The plan's UPDATEs run first may be refused: the server's own answer to the plan.
            bool planned = step && step->role == zevod::step_role_t::PLAN;
            refusals = planned && !r.cancelled ? plan_refusal(r.result.error) : checks_failed(r);
            break;
        }
        // Each check's row is the answer to its own query, its step's; the plan's statements and
        // the checks' setup give none.
        if (r.result.columns.size() < 2 || r.result.row_count < 1) continue;
        const zevod::row_check_t* check = run_check_of(session, r, checks);
        if (!check || answered[(size_t)(check - checks.data())]) continue;
        answered[(size_t)(check - checks.data())] = true;
        std::string refusal = check_refusal(*check, r);
        at++;
        if (refusal.empty()) continue;
        if (!refusals.empty()) refusals += '\n';
        refusals += refusal;
        rows_refused = true;
    }
    if (rows_refused && !state.row_checks_as_they_stand.empty()) {
        refusals += '\n';
        refusals += rows_as_they_stand(state.row_checks_as_they_stand);
    }
    if (refusals.empty() && at < checks.size())
        refusals = "The rows could not be checked before the change: the check stopped early. Nothing was run.";
    if (!refusals.empty() && rehearse_refused_rows_check(tab, state, session)) return;
    // The rows fit, but the change may no longer be the one checked or may not run now: say so
    // in the tab rather than leave Apply looking as if nothing happened.
    connection_session_t* connection = find_connection(tab.source);
    if (refusals.empty()) {
        settle_pending_change(state, tab);
        std::string blocked = state.version != state.row_checks_version
                                  ? std::string("the changes were edited while their rows were checked")
                                  : schema_apply_blocked(tab, connection, state);
        if (blocked.empty()) {
            run_or_rehearse_schema_statements(tab, state, *connection);
            return;
        }
        refusals = base::message("The rows fit the changes, but nothing was run: %. Apply again.", blocked);
    }
    refuse_apply(state, std::move(refusals));
}

bool schema_review_open(const vuzar::ui_t& ui) {
    return vuzar::p_dialog_open(ui, vuzar::p_id(SCHEMA_REVIEW_ID));
}

void close_schema_review(vuzar::ui_t& ui) {
    if (schema_review_open(ui)) vuzar::dialog_close(ui, review_dialog);
}

editor_options_t schema_review_options(const tab_t& tab) {
    editor_options_t options = tab_editor_options(tab, editor_language_t::SQL, true);
    // The review is read, not edited: a long statement wraps rather than running past the edge,
    // whatever the query tabs' wrap setting says.
    options.word_wrap = true;
    options.script_name = "schema_review";
    return options;
}

void build_schema_review(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    vuzar::dialog_options_t options;
    options.width = 800;
    options.max_height = 600;
    options.closable = true;
    options.escape_closes = true;
    options.name = "review";
    if (!vuzar::dialog_begin(ui, vuzar::p_id(SCHEMA_REVIEW_ID), review_dialog, "Review schema changes", options).open)
        return;
    vuzar::dialog_body_begin(ui, 12, 20);
    const connection_session_t* connection = find_connection(tab.source);
    std::string target =
        base::message("% · %", connection ? std::string_view(connection->name) : std::string_view(), run_database(tab));
    vuzar::text_decl_t line;
    line.options.wrap = vuzar::text_wrap_t::WORDS;
    line.fit = vuzar::text_fit_t::LAYOUT;
    line.width = vuzar::boxel_grow();
    line.script_name = "review/target";
    vuzar::label(ui, vuzar::p_id("schematab/review/target"), target, line);
    if (state.reviewed_drops) {
        vuzar::text_decl_t warning = line;
        warning.style.color = vuzar::frame_colors().danger;
        warning.script_name = "review/warning";
        vuzar::label(ui, vuzar::p_id("schematab/review/warning"),
                     "These changes drop or empty tables, partitions or columns and permanently delete their data.",
                     warning);
    }
    for (size_t i = 0; i < state.reviewed_warnings.size(); i++) {
        vuzar::text_decl_t warning = line;
        warning.style.color = vuzar::frame_colors().warning;
        warning.script_name = "review/change_warning";
        vuzar::label(ui, vuzar::id_mix(vuzar::p_id("schematab/review/change_warning"), (int64_t)i),
                     state.reviewed_warnings[i], warning);
    }
    if (schema_review_checking(state)) {
        vuzar::text_decl_t checking = line;
        checking.style.color = vuzar::frame_colors().text_dim;
        checking.script_name = "review/checking";
        vuzar::label(ui, vuzar::p_id("schematab/review/checking"),
                     "Checking what copies of the tables can't hold (other databases' foreign keys, triggers, views "
                     "and functions)…",
                     checking);
    }
    vuzar::box_decl_t code;
    code.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    code.width = vuzar::boxel_grow();
    code.height = vuzar::boxel_fixed(340 * vuzar::ui_scale());
    vuzar::box_begin(ui, vuzar::p_id("schematab/review/code"), code);
    build_editor(ui, schema_review_editor_id(tab), schema_review_options(tab));
    vuzar::box_end(ui);
    vuzar::dialog_body_end(ui);

    vuzar::dialog_footer_begin(ui);
    std::string_view labels[2] = {tab.new_database ? "Create database" : "Apply changes", "Cancel"};
    // Apply waits for the check: the user confirms what the review says once it is known.
    bool enabled[2] = {!schema_review_checking(state), true};
    vuzar::dialog_buttons(ui, vuzar::p_id(SCHEMA_REVIEW_BUTTONS_ID), labels, "", enabled, "review", {}, false, false);
    vuzar::dialog_footer_end(ui);
    vuzar::dialog_end(ui);
}

}  // namespace vornel
