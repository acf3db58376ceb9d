// Finishing an apply run of a schema tab, once per ended run: whether it failed and at which of
// the applied statements, the toast, a created database turning the tab into an ordinary tab of
// it, and the request to read the tables again (taken as the run's aftermath, tables.cpp).
#include <algorithm>
#include <utility>

#include "app/connection_store.h"
#include "app/problems.h"
#include "app/sources.h"
#include "base/message.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "zevod/dialect_transactions.h"

namespace vornel {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n";
    size_t start = text.find_first_not_of(BLANKS);
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(BLANKS);
    return text.substr(start, end - start + 1);
}

// What stays done when statement `failed` (0-based) of the applied ones is refused: the
// statements before it, in the order they ran.
std::string ran_before_text(std::span<const std::string> applied, int64_t failed) {
    std::string out = base::message("\n%1 of the %2 statements ran before it and stay done:", failed, applied.size());
    for (int64_t i = 0; i < failed; i++) out += base::message("\n%1. %2", i + 1, trimmed(applied[(size_t)i]));
    return out;
}

// The index in `plan` of the statement the server refused because the run's one transaction held
// it (it can't run inside one, or uses what an earlier statement made that only a commit makes
// usable); -1 for any other ending, a statement of the row checks' own included.
int64_t refused_in_transaction(const tab_t& tab, const query_session_t& session, std::span<const std::string> plan) {
    const connection_session_t* connection = find_connection(tab.source);
    if (!connection || !session.bulk_run || session.results.empty()) return -1;
    const query_result_t& run = session.results[0];
    const zevod::run_step_t* step = run_step_of(session, run);
    if (run.cancelled || !step || step->role != zevod::step_role_t::PLAN || step->plan < 0 ||
        step->plan >= (int64_t)plan.size())
        return -1;
    return zevod::p_refused_in_transaction(connection->engine, run.result, plan[(size_t)step->plan],
                                           tab_sql_rules(&tab))
               ? step->plan
               : -1;
}

// The run's error names the refused statement in plain words, and the tab offers to run the plan
// one statement at a time (update_schema_one_at_a_time_prompt) while it stays the pending plan.
void offer_one_at_a_time(schema_tab_t& state, const query_session_t& session, std::vector<std::string> plan,
                         int64_t refused) {
    state.one_at_a_time_enum = session.results[0].result.error_state == "55P04";
    state.run_error =
        base::message("Statement %1 of %2 %3, and the changes ran as one transaction: %4\n%5", refused + 1, plan.size(),
                      schema_refused_why(state), trimmed(plan[(size_t)refused]), state.run_error);
    state.one_at_a_time_plan = std::move(plan);
    state.one_at_a_time_refused = refused;
}

}  // namespace

void finish_schema_run(schema_tab_t& state, tab_t& tab, query_session_t& session) {
    clear_run_error(state);
    state.unread_reason.clear();
    state.run_failed = false;
    state.run_refused = false;
    // What ends here starts the next stage, if any.
    const apply_stage_t stage = std::exchange(state.apply_stage, apply_stage_t::IDLE);
    // Once the plan's own run ended, a choice to run it one statement at a time was for that run,
    // and a refusal of its transaction offers the choice again.
    std::vector<std::string> plan = state.applied;
    auto plan_ran = [&] {
        state.one_at_a_time_plan.clear();
        state.one_at_a_time_chosen = false;
    };
    switch (stage) {
        case apply_stage_t::CHECKING_ROWS:
            finish_schema_row_checks(state, tab, session);
            return;
        case apply_stage_t::READING:
        case apply_stage_t::REHEARSING:
            finish_schema_rehearsal(state, tab, session, stage == apply_stage_t::READING);
            return;
        case apply_stage_t::RUNNING_CHECKED:
            // Refused by a check, or by the server before anything stayed: nothing ran.
            if (finish_checked_schema_run(state, session)) {
                plan_ran();
                if (int64_t refused = refused_in_transaction(tab, session, plan); refused >= 0)
                    offer_one_at_a_time(state, session, std::move(plan), refused);
                return;
            }
            break;
        case apply_stage_t::RUNNING_ROWS_FIRST:
            if (finish_rows_first_run(state, session)) {
                plan_ran();
                rehearse_refused_rows_check(tab, state, session);
                return;
            }
            break;
        case apply_stage_t::IDLE:
        case apply_stage_t::RUNNING:
            break;
    }
    const int64_t refused = refused_in_transaction(tab, session, plan);
    plan_ran();

    const query_result_t* failed = nullptr;
    for (const query_result_t& r : session.results) {
        if (r.result.kind == zevod::result_kind_t::ERROR) {
            failed = &r;
            break;
        }
    }
    state.applied_ran = -1;
    if (failed) {
        std::string_view failed_sql = trimmed(failed->sql);
        state.run_failed = true;
        state.run_error = failed->result.error;
        state.run_error_sql.assign(failed_sql);
        state.run_error_version = state.version;
        state.changes_need_refresh = true;
        // By the step it answers: a statement the run sent besides the plan's (a new database's
        // CREATE, the checks' own) is not taken for one of ours.
        if (!session.bulk_run)
            if (const zevod::run_step_t* step = run_step_of(session, *failed);
                step && step->role == zevod::step_role_t::PLAN && step->plan < (int64_t)state.applied.size())
                state.applied_ran = step->plan;
        state.run_error_repeat = earlier_copies(state.applied, state.applied_ran, tab_sql_rules(&tab));
        // A change sent as one script is rolled back whole when any of it fails: nothing ran.
        if (session.bulk_run && !state.applied.empty()) state.applied_ran = 0;
        // Sent one by one, the statements before the refused one stay done: say which, in order.
        if (state.applied_ran > 0) state.run_error += ran_before_text(state.applied, state.applied_ran);
        if (refused >= 0) offer_one_at_a_time(state, session, std::move(plan), refused);
    }
    state.stopped_part_way = std::max<int64_t>(0, state.applied_ran);
    if (state.applied_ran < 0) state.applied.clear();
    if (!failed) show_notification("Schema changes applied", false, 0);

    // A table list read already out when the run ended may have caught the database halfway
    // (another connection reads it, during the run): only a read sent from now on counts.
    state.aftermath_read = table_reads_counter + 1;
    connection_session_t* connection = find_connection(tab.source);
    if (!connection) return;

    if (tab.new_database) {
        if (session.results.empty() || session.results[0].result.kind == zevod::result_kind_t::ERROR) return;
        if (state.creating_database.empty()) return;
        connection_session_t* made_on = find_connection(state.creating_connection);
        if (!made_on) return;
        std::string name = state.creating_database;
        tab.source = made_on->id;
        tab.new_database_name = name;
        tab.database = name;
        tab.name = name;
        tab.new_database = false;
        if (made_on->chose_databases) {
            std::vector<std::string> names = made_on->databases;
            names.push_back(name);
            set_visible_databases(*made_on, names);
            save_connections(true);
        }
        show_notification(base::message("Created %", name), false, 0);
        refresh_database_list(*made_on);
        state.waiting_for_tables_version = 0;
        state.sql_version = -1;
        return;
    }

    const connection_database_t* database = tab_database(tab);
    state.waiting_for_tables_version = database ? database->tables_version : 0;
    // Also after a failure: the statements before the failing one changed the database.
    refresh_database(*connection, tab.database);
}

}  // namespace vornel
