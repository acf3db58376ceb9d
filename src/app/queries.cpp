// Query sessions, tab links, running statements, taking their replies, the status line and
// cancelling. Called by the run actions and panes of the main window and by the frame loop; all
// of it on the UI thread (see queries.h).
#include "app/queries.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/activity.h"
#include "app/problems.h"
#include "app/row_edits.h"
#include "app/settings.h"
#include "app/tabs.h"
#include "base/ascii.h"
#include "base/clock.h"
#include "base/fatal.h"
#include "base/message.h"
#include "base/utf8.h"
#include "vuzar/app/app_log.h"
#include "vuzar/ui.h"
#include "zevod/dialect_transactions.h"
#include "zevod/engines/mariadb/mariadb_text.h"
#include "zevod/same_rules.h"
#include "zevod/session.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_password.h"
#include "zevod/sql_stream.h"

namespace vornel {

using zevod::reply_t;
using zevod::request_kind_t;
using zevod::result_kind_t;

std::vector<std::unique_ptr<query_session_t>> query_sessions;

namespace {

constexpr int64_t RUN_ROW_LIMIT = 500;
constexpr int64_t RESULT_LIMIT = 1000;

int64_t request_counter = 0;
int64_t app_request_counter = 0;

zevod::result_t error_result(std::string_view message) {
    zevod::result_t result;
    result.kind = result_kind_t::ERROR;
    result.error = std::string(message);
    return result;
}

// Hands a tab's request to its own worker (`on_tab` false: to the connection's worker) and
// records it in the activity history as queued.
activity_record_t* submit_to_worker(query_session_t& session, connection_session_t& connection, request_kind_t kind,
                                    std::string_view sql, int64_t request_id, std::string_view database,
                                    int64_t row_limit, int64_t result_limit, bool writes_allowed,
                                    std::string_view label, bool background, bool keep_sql, bool on_tab = true,
                                    const std::vector<int64_t>& guards = {},
                                    const std::vector<std::string>& beside = {}) {
    activity_request_t request;
    request.guards = guards;
    request.beside = beside;
    request.database = database;
    request.row_limit = row_limit;
    request.result_limit = result_limit;
    request.writes_allowed = writes_allowed;
    return submit_tab_request(session, connection, kind, sql, request_id, request, label, background, keep_sql, on_tab);
}

// A message for the tab: flagged under its TAB_LINK key, so a newer one replaces it.
void show_tab_problem(const query_session_t& session, std::string_view message) {
    show_notification(message, true, problem_id(problem_t::TAB_LINK, session.tab_id));
}

bool tab_in_ending(std::string_view tab_id) {
    return query_pane_hooks.ending_under_way && query_pane_hooks.ending_under_way(tab_id);
}

void forget_tab_transaction(query_session_t& session) {
    session.transaction = zevod::transaction_state_t::NONE;
    session.transaction_lost = tab_transaction_end_t::NONE;
    session.session_state = 0;
    session.other_sessions_state = 0;
    forget_edit_undos(session);
}

// The first ERROR among the reply's results, or null.
const zevod::result_t* first_error(const reply_t& reply) {
    if (reply.result.kind == result_kind_t::ERROR) return &reply.result;
    for (const zevod::result_t& r : reply.more_results)
        if (r.kind == result_kind_t::ERROR) return &r;
    return nullptr;
}

void drop_pending(query_session_t& session) {
    session.pending_statements.clear();
}

}  // namespace

activity_record_t* submit_tab_request(query_session_t& session, connection_session_t& connection, request_kind_t kind,
                                      std::string_view sql, int64_t request_id, const activity_request_t& request,
                                      std::string_view label, bool background, bool keep_sql, bool on_tab) {
    activity_origin_t origin;
    origin.connection_id = connection.id;
    origin.connection_name = connection.name;
    origin.place = connection_place(connection.engine, connection.target);
    origin.sql_rules = session_sql_rules(on_tab ? &session : nullptr, connection);
    return submit_activity(on_tab ? session.worker : connection.worker, origin, kind, sql, request_id, request,
                           session.tab_id, label, background, keep_sql,
                           on_tab ? activity_target_t::TAB : activity_target_t::CONNECTION);
}

//============================================================================================
// Sessions
//============================================================================================

query_session_t& query_session(std::string_view tab_id) {
    if (query_session_t* found = find_query_session(tab_id)) return *found;
    auto session = std::make_unique<query_session_t>();
    session->tab_id = std::string(tab_id);
    query_sessions.push_back(std::move(session));
    return *query_sessions.back();
}

query_session_t* find_query_session(std::string_view tab_id) {
    for (auto& s : query_sessions)
        if (s->tab_id == tab_id) return s.get();
    return nullptr;
}

void free_query_result(query_result_t& result) {
    zevod::free_result(result.result);
    result.sql.clear();
    result.database.clear();
    result.filter.clear();
    result.visible_rows.clear();
    result.column_widths.clear();
}

void clear_query_results(query_session_t& session) {
    session.edit_request_id = 0;
    session.edit_unknown = false;
    // An edit's outcome speaks of a row of the results that go here.
    session.edit_error.clear();
    session.edit_session = 0;
    drop_waiting_edit(session);
    for (query_result_t& r : session.results) free_query_result(r);
    session.results.clear();
    session.results_not_kept = 0;
    session.notices_not_kept = 0;
    forget_edit_undos(session);
    session.active_result = 0;
    session.cursor_column = session.cursor_row = session.anchor_column = session.anchor_row = -1;
}

void forget_query(std::string_view tab_id) {
    auto at =
        std::find_if(query_sessions.begin(), query_sessions.end(), [&](const auto& s) { return s->tab_id == tab_id; });
    if (at == query_sessions.end()) return;
    if (query_pane_hooks.leave_ending) query_pane_hooks.leave_ending(tab_id);
    std::unique_ptr<query_session_t> session = std::move(*at);
    query_sessions.erase(at);
    stop_tab_link(*session);
    clear_query_results(*session);
}

//============================================================================================
// Running statements
//============================================================================================

int64_t next_request_id() {
    return ++request_counter;
}

int64_t next_app_request_id() {
    return --app_request_counter;
}

void start_query(query_session_t& session, connection_session_t& connection, std::string_view database,
                 const zevod::statement_run_t& run, bool writes_allowed) {
    if (tab_in_ending(session.tab_id)) {
        show_notice(base::message("%.", "Waiting for the transaction to end"));
        return;
    }
    clear_query_results(session);
    const bool bulk_run = !run.script.empty();
    session.run = run;
    session.pending_statements = bulk_run ? std::vector<std::string>{run.script} : run.statements();
    session.next_step = bulk_run ? -1 : 0;
    session.bulk_run = bulk_run;
    session.explain_run = run.explain;
    session.writes_allowed = writes_allowed;
    session.read_rules = session_sql_rules(&session, connection);
    session.cut = zevod::script_rules(connection.engine, session.read_rules);
    session.counted_through.clear();
    auto own = [](const zevod::run_step_t& step) { return step.guard || step.role == zevod::step_role_t::OWN; };
    if (bulk_run && std::any_of(run.steps.begin(), run.steps.end(), own)) {
        // The script's statements are the run's steps, as the worker cuts it: its guards are
        // named by their place there.
        std::vector<zevod::script_statement_t> cut =
            zevod::cut_script(connection.engine, run.script, session.read_rules);
        if (cut.size() != run.steps.size()) {
            // Ended as a run that stopped before its first statement, so that its caller finishes it.
            session.pending_statements.clear();
            stop_query(session, "The run's checks could not be placed among the statements of its script.");
            return;
        }
        int64_t counted = 0;
        for (const zevod::run_step_t& step : run.steps) {
            counted += !own(step);
            session.counted_through.push_back(counted);
        }
    }
    session.run_ending = run.ending_statements();
    session.cut_by_cancel = session.in_ending = false;
    session.cut_before.clear();
    session.run_error = -1;
    session.connection_id = connection.id;
    session.database = std::string(database);
    // A tab that picked no database runs in the connection's login database. Engines that
    // select a tab's database after login (MariaDB, MySQL) open the tab's link without one, so
    // the run selects it itself.
    if (session.database.empty() && link_login_database(connection).empty())
        session.database = connection.login_database;
    session.row_limit = RUN_ROW_LIMIT;
    session.replace_result = -1;
    session.create_database_first = run.create_database_first;
    session.running = true;
    session.resent = false;
    session.started_at = vuzar::time_now();
    vuzar::app_log("Query started on % (% statements)", connection.name, session.pending_statements.size());
    send_next_statement(session, connection);
}

void send_next_statement(query_session_t& session, connection_session_t& connection) {
    const tab_t* tab = open_tab_with_id(session.tab_id);
    const bool schema = tab && tab->document.kind == tab_kind_t::SCHEMA;
    // A schema tab's apply runs on its own session too: it turns settings of that session off
    // and on (a rehearsal's key checks, a plan's SET) and holds a named lock or a transaction
    // there, which no other tab's statement nor the program's reads may meet, and none of theirs
    // may commit or join.
    session.run_on_tab = true;
    // A database the run makes first isn't there to log in to: a new session logs in to none. An
    // apply's session already open stays, whatever its database: its named lock and settings are
    // the apply's own until its ending (a new login would drop the lock its reads took).
    std::string login_database = session.database;
    if (session.create_database_first)
        login_database = schema && session.worker.started ? session.link_database : std::string();
    link_open_t open = open_tab_link(session, connection, login_database);
    if (!open.ready) {
        session.request_id = 0;
        if (!open.error.empty()) {
            drop_pending(session);
            stop_query(session, open.error);
        }
        return;
    }
    if (session.pending_statements.empty()) base::fatal("A statement is sent with none pending.");
    session.request_id = next_request_id();
    session.request_sent_at = session.last_used_at = vuzar::time_now();
    session.cancel_asked_at = 0;
    std::string database = session.create_database_first ? std::string() : session.database;
    std::string label = session.bulk_run ? "Bulk run" : session.replace_result < 0 ? "Run query" : "Load more";
    if (session.explain_run) label = "Explain";
    if (schema) label = "Apply schema";
    const std::string& sql = session.pending_statements.front();
    const zevod::run_step_t* step = session.bulk_run ? nullptr : session.run.at(session.next_step);
    // The run's own statements may write where the rest may not; what runs beside on a session of
    // its own is the step's, and goes with it.
    bool writes = session.writes_allowed || (step && step->role == zevod::step_role_t::OWN);
    std::vector<int64_t> guards;
    if (session.bulk_run)
        for (size_t i = 0; i < session.run.steps.size(); i++)
            if (session.run.steps[i].guard) guards.push_back((int64_t)i);
    submit_to_worker(session, connection, session.bulk_run ? request_kind_t::SCRIPT : request_kind_t::QUERY, sql,
                     session.request_id, database, session.row_limit, RESULT_LIMIT, writes, label, false, true,
                     session.run_on_tab, guards, step ? step->beside : std::vector<std::string>());
    if (session.run_on_tab && !session.database.empty()) session.link_database = session.database;
}

tab_statement_sent_t send_tab_statement(query_session_t& session, std::string_view sql, std::string_view label,
                                        std::string_view database) {
    connection_session_t* connection = find_connection(session.link_connection_id);
    if (!connection || !session.worker.started) return {};
    bool lost_transaction = session.link == tab_link_t::LOST && session.transaction != zevod::transaction_state_t::NONE;
    if (session.link != tab_link_t::OPEN && !lost_transaction) {
        link_open_t open = open_tab_link(session, *connection, session.link_database);
        if (!open.error.empty()) return {0, open.error};
    }
    int64_t request_id = next_request_id();
    session.last_used_at = vuzar::time_now();
    session.cancel_asked_at = 0;
    std::string sent_database(database);
    if (sent_database.empty() && lost_transaction) sent_database = session.transaction_database;
    submit_to_worker(session, *connection, request_kind_t::QUERY, sql, request_id, sent_database, 0, 0, false, label,
                     false, true);
    return {request_id, {}};
}

void fail_query(query_session_t& session, std::string_view message) {
    vuzar::app_log("Query refused: %", message);
    clear_query_results(session);
    query_result_t kept;
    kept.result = error_result(message);
    session.results.push_back(std::move(kept));
    session.active_result = 0;
    session.running = false;
}

namespace {

// A run the user's Cancel ended before its statement reached the server.
void stop_cancelled_query(query_session_t& session, std::string_view message) {
    stop_query(session, message);
    session.results.back().cancelled = true;
}

}  // namespace

void stop_query(query_session_t& session, std::string_view message) {
    vuzar::app_log("Query stopped: %", message);
    query_result_t kept;
    kept.result = error_result(message);
    session.results.push_back(std::move(kept));
    session.active_result = static_cast<int64_t>(session.results.size()) - 1;
    session.running = false;
    session.replace_result = -1;
    session.completed_runs++;
}

void combine_statement_results(query_result_t& kept, query_result_t& added, bool same_reply) {
    kept.statement_count++;
    kept.result.affected_rows += added.result.affected_rows;
    kept.result.count_unknown = kept.result.count_unknown && added.result.count_unknown;
    kept.result.rows_uncounted = kept.result.rows_uncounted || added.result.rows_uncounted;
    kept.result.warning_count += added.result.warning_count;
    if (!added.result.notices.empty()) zevod::append_result_notice(kept.result, added.result.notices);
    if (!same_reply) {
        kept.elapsed_ms += added.elapsed_ms;
        kept.sql = base::message("%;\n\n%", kept.sql, added.sql);
    }
    free_query_result(added);
}

bool can_load_more_rows(query_session_t& session, const query_result_t& result) {
    const connection_session_t* connection = find_connection(session.connection_id);
    if (!connection) return false;
    zevod::sql_rules_t rules = session_sql_rules(&session, *connection);
    return !zevod::may_have_effects(connection->engine, result.sql, rules,
                                    stored_functions(connection, result.database));
}

void load_more_rows(std::string_view tab_id) {
    query_session_t& session = query_session(tab_id);
    if (session.running || tab_in_ending(tab_id)) return;
    if (session.active_result < 0 || session.active_result >= static_cast<int64_t>(session.results.size())) return;
    connection_session_t* connection = find_connection(session.connection_id);
    if (!connection) return;
    if (connection->state != connection_state_t::CONNECTED &&
        !(session.link == tab_link_t::OPEN && session.link_connection_id == connection->id))
        return;
    const query_result_t& result = session.results[static_cast<size_t>(session.active_result)];
    if (!can_load_more_rows(session, result)) return;
    session.replace_result = session.active_result;
    session.bulk_run = false;
    session.writes_allowed = false;
    session.run = {};
    session.next_step = -1;
    session.database = result.database;
    session.row_limit = result.result.row_count + RUN_ROW_LIMIT;
    session.pending_statements.push_back(result.sql);
    session.running = true;
    session.resent = false;
    session.started_at = vuzar::time_now();
    send_next_statement(session, *connection);
}

std::string result_statement(const query_result_t& result, const zevod::sql_rules_t& rules) {
    std::vector<std::string_view> statements = zevod::split_sql(result.sql, rules, true);
    if (static_cast<int64_t>(statements.size()) != result.sets || result.set >= result.sets || result.set < 0)
        return {};
    for (std::string_view statement : statements) {
        std::string_view word = zevod::first_sql_word(statement, rules);
        bool reads = base::p_equal_ignore_case(word, "SELECT") || base::p_equal_ignore_case(word, "WITH");
        if (!reads || !zevod::is_read_query(statement, rules)) return {};
    }
    return std::string(statements[static_cast<size_t>(result.set)]);
}

//============================================================================================
// Tab links
//============================================================================================

bool link_holds_transaction(const query_session_t& session) {
    return (session.link == tab_link_t::OPEN || session.link == tab_link_t::LOST) &&
           session.transaction != zevod::transaction_state_t::NONE;
}

bool lost_link_holds_state(const query_session_t& session) {
    return session.link == tab_link_t::LOST && (session.transaction_lost != tab_transaction_end_t::NONE ||
                                                session.session_state != 0 || session.other_sessions_state != 0);
}

std::string lost_session_text(const query_session_t& session) {
    std::string lost;
    switch (session.transaction_lost) {
        case tab_transaction_end_t::UNKNOWN:
            lost = "whether the server committed the transaction it held is unknown: check the data";
            break;
        case tab_transaction_end_t::AUTOCOMMIT_OFF:
            lost =
                "autocommit was off on it, which a new session would not keep: what runs next would be saved at once";
            break;
        case tab_transaction_end_t::KEPT:
        case tab_transaction_end_t::UNDONE:
            lost = "the server rolled back the transaction it held";
            break;
        case tab_transaction_end_t::NONE:
            break;
    }
    auto join = [](const std::string& a, const std::string& b) {
        if (a.empty()) return b;
        if (b.empty()) return a;
        return base::message("%; %", a, b);
    };
    // State without words (a session a result reported lost) names nothing: its clause is left out.
    std::string own, others;
    std::string own_words = named_session_state_text(session.session_state);
    std::string other_words = named_session_state_text(session.other_sessions_state);
    if (!own_words.empty())
        own = base::message("the session's % went with it, which a new session wouldn't have", own_words);
    if (!other_words.empty())
        others = base::message("a new login would end the tab's other sessions, and their %", other_words);
    return join(lost, join(own, others));
}

std::string named_session_state_text(zevod::session_state_t state) {
    zevod::session_state_t named = state & static_cast<zevod::session_state_t>(~zevod::session_state::UNNAMED);
    return named == 0 ? std::string() : zevod::session_state_text(named);
}

std::string tab_link_name(const query_session_t& session) {
    const connection_session_t* c = find_connection(session.link_connection_id);
    std::string name = c ? c->name : session.link_connection_id;
    if (session.link_database.empty()) return name;
    return base::message("% · %", name, session.link_database);
}

link_open_t open_tab_link(query_session_t& session, connection_session_t& connection, std::string_view database) {
    if (session.link == tab_link_t::CONNECTING) return {};
    std::string login_database = database.empty() ? link_login_database(connection) : std::string(database);
    bool must_move = session.worker.started && (session.link_connection_id != connection.id ||
                                                (database.empty() && session.link_database != login_database));
    if (must_move && (link_holds_transaction(session) || !session.xa_prepared.empty()))
        return {false,
                base::message("The tab's connection to % holds a transaction: COMMIT or ROLLBACK it there first.",
                              tab_link_name(session))};
    if (lost_link_holds_state(session)) {
        std::string lost = lost_session_text(session);
        if (lost.empty())
            return {false, base::message("The connection to % was lost. Reconnect the tab (its dot) to go on in a new "
                                         "session.",
                                         tab_link_name(session))};
        return {
            false,
            base::message("The connection to % was lost, and %. Reconnect the tab (its dot) to go on in a new session.",
                          tab_link_name(session), lost)};
    }
    if (must_move) stop_tab_link(session);
    if (session.link == tab_link_t::OPEN) return {true, {}};
    if (!session.worker.started) {
        set_worker_login(session.worker, connection, login_database);
        session.link_connection_id = connection.id;
        session.link_database = login_database;
    }
    session.was_lost = session.was_lost || session.link == tab_link_t::LOST;
    session.link = tab_link_t::CONNECTING;
    session.last_used_at = vuzar::time_now();
    session.cancel_asked_at = 0;
    session.connect_request_id = next_app_request_id();
    submit_to_worker(session, connection, request_kind_t::CONNECT, {}, session.connect_request_id, {}, 0, 0, false,
                     "Connect tab", false, false);
    return {};
}

void reconnected(query_session_t& session, const connection_session_t& connection) {
    problem_close(problem_t::TAB_LINK, session.tab_id);
    show_notification(base::message("Reconnected to %: a new session, with the login's settings, runs what follows.",
                                    connection.name),
                      false, 0);
}

void take_tab_connect_reply(query_session_t& session, connection_session_t& connection, const reply_t& reply) {
    session.connect_request_id = 0;
    if (reply.ok) {
        session.link = tab_link_t::OPEN;
        vuzar::app_log("Tab % connected to % (session %)", session.tab_id, connection.name, session.session_id);
        if (reply.pooled && !connection.pooled) note_connection_pooled(connection, true);
        if (session.was_lost)
            reconnected(session, connection);
        else
            problem_close(problem_t::TAB_LINK, session.tab_id);
        session.was_lost = false;
        if (session.running && !session.pending_statements.empty()) send_next_statement(session, connection);
        if (!session.edit_sql.empty()) submit_row_edit(session, connection);
        return;
    }
    session.link = session.was_lost ? tab_link_t::LOST : tab_link_t::CLOSED;
    if (!session.edit_sql.empty())
        session.edit_error = base::message("Could not connect to %: %. The row wasn't %.", connection.name, reply.error,
                                           session.edit_reloading ? "reloaded" : "changed");
    drop_waiting_edit(session);
    if (session.running) {
        drop_pending(session);
        stop_query(session, base::message("Could not connect to %: %", connection.name, reply.error));
    } else {
        show_tab_problem(session, base::message("%: %", connection.name, reply.error));
    }
}

void connect_tab(query_session_t& session, connection_session_t& connection, std::string_view database) {
    session.transaction_lost = tab_transaction_end_t::NONE;
    session.session_state = 0;
    session.other_sessions_state = 0;
    if (connection.state == connection_state_t::CONNECTED) {
        show_notice(open_tab_link(session, connection, database).error);
        return;
    }
    session.connect_after_server = connection.id;
    connect_to_server(connection);
}

void open_waiting_tab_links(connection_session_t& connection, bool connected) {
    for (size_t i = 0; i < query_sessions.size(); i++) {
        query_session_t& session = *query_sessions[i];
        if (session.connect_after_server != connection.id) continue;
        session.connect_after_server.clear();
        if (!connected) continue;
        const tab_t* tab = open_tab_with_id(session.tab_id);
        if (!tab || tab_connection(*tab) != &connection) continue;
        show_notice(open_tab_link(session, connection, tab_database_name(*tab)).error);
    }
}

selected_cells_t selected_cells(const query_session_t& session, const query_result_t& result) {
    int64_t rows = static_cast<int64_t>(result.visible_rows.size());
    int64_t columns = static_cast<int64_t>(result.result.columns.size());
    if (session.cursor_row < 0 || rows == 0) return {};
    selected_cells_t out;
    out.ok = true;
    out.first_row = std::clamp<int64_t>(std::min(session.anchor_row, session.cursor_row), 0, rows - 1);
    out.last_row = std::clamp<int64_t>(std::max(session.anchor_row, session.cursor_row), 0, rows - 1);
    if (session.anchor_column < 0 || session.cursor_column < 0) {
        out.first_column = 0;
        out.last_column = columns - 1;
    } else {
        out.first_column = std::min(std::min(session.anchor_column, session.cursor_column), columns - 1);
        out.last_column = std::min(std::max(session.anchor_column, session.cursor_column), columns - 1);
    }
    return out;
}

void disconnect_tab(query_session_t& session) {
    connection_session_t* connection = find_connection(session.link_connection_id);
    if (connection && (session.link == tab_link_t::CONNECTING || session.link == tab_link_t::OPEN))
        submit_to_worker(session, *connection, request_kind_t::DISCONNECT, {}, next_app_request_id(), {}, 0, 0, false,
                         "Disconnect tab", true, false);
    session.cancel_asked_at = 0;
    session.link = tab_link_t::CLOSED;
    forget_tab_transaction(session);
    session.session_id = 0;
    session.autocommit_off = false;
}

void end_schema_apply_session(query_session_t& session) {
    if (session.link == tab_link_t::CLOSED) return;
    vuzar::app_log("Closed the session of tab %'s apply", session.tab_id);
    disconnect_tab(session);
    // A new session is what every apply starts on: nothing to tell the user of.
    session.was_lost = false;
    problem_close(problem_t::TAB_LINK, session.tab_id);
}

void stop_tab_link(query_session_t& session) {
    zevod::free_worker(session.worker);
    set_xa_prepared(session, {}, {});
    session.link = tab_link_t::CLOSED;
    forget_tab_transaction(session);
    session.session_id = 0;
    session.autocommit_off = false;
    session.connect_request_id = 0;
}

void stop_tab_links() {
    for (auto& s : query_sessions) stop_tab_link(*s);
}

zevod::sql_rules_t session_sql_rules(const query_session_t* session, const connection_session_t& connection) {
    if (session && session->link == tab_link_t::OPEN && session->link_connection_id == connection.id)
        return session->sql_rules;
    if (connection.state == connection_state_t::CONNECTED) return connection.sql_rules;
    return zevod::ENGINES[connection.engine].rules;
}

zevod::worker_t* tab_link_worker(std::string_view tab_id) {
    query_session_t* s = find_query_session(tab_id);
    return s ? &s->worker : nullptr;
}

bool tab_connecting(std::string_view tab_id) {
    const query_session_t* s = find_query_session(tab_id);
    return s && (s->link == tab_link_t::CONNECTING || !s->connect_after_server.empty());
}

void set_xa_prepared(query_session_t& session, const std::vector<std::string>& ids,
                     const std::vector<std::string>& databases) {
    session.xa_prepared.clear();
    session.xa_databases.clear();
    for (size_t i = 0; i < ids.size(); i++) {
        session.xa_prepared.push_back(ids[i]);
        session.xa_databases.push_back(i < databases.size() ? databases[i] : std::string());
    }
}

transaction_state_t tab_transaction(std::string_view tab_id) {
    const query_session_t* s = find_query_session(tab_id);
    if (!s) return transaction_state_t::NONE;
    if (link_holds_transaction(*s)) return s->transaction;
    return s->xa_prepared.empty() ? transaction_state_t::NONE : transaction_state_t::OPEN;
}

std::vector<query_session_t*> tabs_in_transaction(std::string_view connection_id) {
    std::vector<query_session_t*> out;
    for (auto& s : query_sessions)
        if ((connection_id.empty() || s->link_connection_id == connection_id) &&
            tab_transaction(s->tab_id) != transaction_state_t::NONE)
            out.push_back(s.get());
    return out;
}

tab_link_t tab_link(std::string_view tab_id) {
    const query_session_t* s = find_query_session(tab_id);
    return s ? s->link : tab_link_t::CLOSED;
}

namespace {

// The link's session holds nothing that closing it would lose.
bool may_close_idle(const query_session_t& session) {
    return session.link == tab_link_t::OPEN && !session.running && session.edit_request_id == 0 &&
           !link_holds_transaction(session) && session.xa_prepared.empty() && !session.autocommit_off &&
           session.session_state == 0 && session.other_sessions_state == 0;
}

}  // namespace

bool link_idle_due(const query_session_t& session, int64_t idle_minutes, double now) {
    return idle_minutes > 0 && may_close_idle(session) &&
           now - session.last_used_at >= static_cast<double>(idle_minutes) * 60;
}

bool process_tab_links() {
    bool busy = false;
    double now = vuzar::time_now();
    int64_t idle = settings.tab_idle_minutes;
    int64_t budget_start = base::monotonic_ns();
    // A take may stop a link or start a run elsewhere; walk by index over a stable list.
    for (size_t i = 0; i < query_sessions.size(); i++) {
        query_session_t& session = *query_sessions[i];
        if (!session.worker.started) continue;
        connection_session_t* connection = find_connection(session.link_connection_id);
        if (!connection) {
            stop_tab_link(session);
            continue;
        }
        // Busy before the take counts too: a request ending between the take and the check below
        // would leave its reply unread behind an idle worker.
        bool was_busy = zevod::worker_busy(session.worker).busy;
        bool took = take_tab_replies(session, *connection, now);
        while (took && session.running) {
            double remaining = 0.005 - static_cast<double>(base::monotonic_ns() - budget_start) / 1e9;
            if (remaining <= 0) break;
            if (!zevod::wait_for_replies(session.worker, remaining)) break;
            took = take_tab_replies(session, *connection, now);
        }
        zevod::worker_busy_t worker = zevod::worker_busy(session.worker);
        busy = busy || was_busy || took || worker.busy || session.running;
        if (idle > 0 && !worker.busy && link_idle_due(session, idle, now)) {
            vuzar::app_log("Closed the idle connection of tab %", session.tab_id);
            disconnect_tab(session);
        }
        if (idle > 0 && may_close_idle(session))
            vuzar::request_frame_at(session.last_used_at + static_cast<double>(idle) * 60);
        zevod::update_activity_watch(session.worker, tab_long_running_request_id(session));
    }
    return busy;
}

//============================================================================================
// Taking replies
//============================================================================================

bool rest_reads_the_same(query_session_t& session, const connection_session_t& connection) {
    zevod::sql_rules_t rules = session_sql_rules(&session, connection);
    // Byte for byte: rules copied apart may differ only in padding, which sends them to the
    // statement-by-statement comparison below, never past it.
    bool changed = std::memcmp(&rules, &session.read_rules, sizeof rules) != 0;
    session.read_rules = rules;
    // Each statement against the rules the run was cut by there: the next one always, as the cut
    // followed the run's own SETs; where the session's changed, every one still to run.
    zevod::script_rules_t cut = session.cut;
    for (const std::string& statement : session.pending_statements) {
        if (!zevod::p_same_rules(cut.rules, rules) && !zevod::reads_the_same(statement, cut.rules, rules)) return false;
        if (!changed) break;
        zevod::follow_script_rules(cut, statement);
    }
    return true;
}

bool resend_unsent(query_session_t& session, connection_session_t& connection, const reply_t& reply,
                   std::string_view sql) {
    if (!reply.result.not_sent || reply.result.session_lost || session.resent || session.cancel_asked_at != 0)
        return false;
    bool run = session.running && session.request_id == reply.request_id && !session.pending_statements.empty();
    bool edit = session.edit_request_id != 0 && session.edit_request_id == reply.request_id &&
                session.edit_result >= 0 && session.edit_result < static_cast<int64_t>(session.results.size());
    if (!run && !edit) return false;
    vuzar::app_log("Not sent on tab %'s connection (%): sending it again", session.tab_id, reply.result.error);
    if (!reply.connected) session.link = tab_link_t::LOST;
    if (run) {
        send_next_statement(session, connection);
    } else {
        session.edit_request_id = 0;
        send_edit_request(session, connection, session.results[static_cast<size_t>(session.edit_result)], sql,
                          session.edit_reloading, 0);
    }
    session.resent = true;
    return true;
}

namespace {

// The result that explains a reply: its first ERROR, else its main result.
zevod::result_t& decisive_result(reply_t& reply) {
    if (reply.result.kind == result_kind_t::ERROR) return reply.result;
    for (zevod::result_t& r : reply.more_results)
        if (r.kind == result_kind_t::ERROR) return r;
    return reply.result;
}

// Notes are only read under an error; a result that did not fail takes none.
void append_to_error(zevod::result_t& result, std::string_view text) {
    if (result.kind == result_kind_t::ERROR) append_error_note(result, text);
}

}  // namespace

statement_commits_t statement_commits(const query_session_t& session, const connection_session_t& connection,
                                      std::string_view sql) {
    zevod::sql_rules_t rules = session_sql_rules(&session, connection);
    statement_commits_t out;
    std::vector<std::string_view> statements = zevod::split_sql(sql, rules, true);
    for (std::string_view statement : statements) {
        std::string_view keyword = zevod::transaction_statement(statement, rules);
        if (!keyword.empty())
            out.commits = base::p_equal_ignore_case(keyword, "COMMIT") || base::p_equal_ignore_case(keyword, "END");
    }
    if (zevod::ENGINES[connection.engine].protocol == zevod::protocol_t::MARIADB)
        for (std::string_view statement : statements)
            out.implicit =
                out.implicit || zevod::mariadb_commits_implicitly(connection.engine, statement, rules, false);
    return out;
}

namespace {

transaction_outcome_t decide_tab_transaction(query_session_t& session, const connection_session_t& connection,
                                             zevod::transaction_state_t before, bool had_branches,
                                             bool autocommit_was_off, reply_t& reply, std::string_view sql) {
    using zevod::transaction_end_t;
    using zevod::transaction_state_t;
    using zevod::xa_statement_kind_t;
    zevod::sql_rules_t rules = session_sql_rules(&session, connection);
    std::string_view first_word = zevod::first_sql_word(sql, rules);
    zevod::result_t& r = decisive_result(reply);
    // Read under the statement's error when there is one, else a toast of the tab.
    auto show_message = [&](std::string_view text) {
        if (r.kind == result_kind_t::ERROR)
            append_to_error(r, text);
        else
            show_tab_problem(session, text);
    };
    if (r.session_lost && before != transaction_state_t::NONE && reply.connected) session.transaction = before;
    statement_commits_t commits = statement_commits(session, connection, sql);
    xa_statement_kind_t verb = zevod::xa_statement(connection.engine, sql, rules).kind;

    transaction_outcome_t outcome = transaction_outcome_t::NONE;
    auto dropped_xa = [&] {
        return had_branches && reply.xa_lost.empty() ? transaction_outcome_t::UNKNOWN
                                                     : transaction_outcome_t::ROLLED_BACK;
    };
    auto rollback_rule = [&] {
        bool controls = false;
        for (std::string_view statement : zevod::split_sql(sql, rules, true))
            controls = controls || !zevod::transaction_statement(statement, rules).empty();
        if (!controls)
            append_to_error(r, reply.autocommit_off
                                   ? "The server rolled back the open transaction with it: nothing in it was saved. "
                                     "Autocommit is off, so what runs next opens a new one."
                                   : "The server rolled back the open transaction with it: nothing in it was saved, "
                                     "and what runs next is saved at once.");
        return transaction_outcome_t::ROLLED_BACK;
    };
    if (verb != xa_statement_kind_t::NONE) {
        bool ends = verb == xa_statement_kind_t::COMMIT || verb == xa_statement_kind_t::ROLLBACK;
        if (reply.ok && verb == xa_statement_kind_t::COMMIT) {
            outcome = transaction_outcome_t::COMMITTED;
        } else if (reply.ok && verb == xa_statement_kind_t::ROLLBACK) {
            outcome = transaction_outcome_t::ROLLED_BACK;
        } else if (ends) {
            bool unknown_id = zevod::p_xa_unknown_xid(connection.engine, r);
            if (reply.connected || unknown_id)
                outcome = unknown_id ? transaction_outcome_t::UNKNOWN : transaction_outcome_t::NONE;
            else
                outcome = dropped_xa();
        } else {
            outcome = reply.connected ? transaction_outcome_t::NONE : dropped_xa();
        }
    } else if (before != transaction_state_t::NONE && reply.transaction_ended == transaction_end_t::PREPARED) {
        outcome = transaction_outcome_t::NONE;
    } else if (!reply.connected) {
        if (before == transaction_state_t::NONE) {
            outcome = transaction_outcome_t::NONE;
        } else if (reply.transaction_ended == transaction_end_t::COMMITTED) {
            outcome = transaction_outcome_t::COMMITTED;
            append_to_error(
                r, "The server committed the transaction before the connection dropped: what it did is saved.");
        } else {
            bool may_have_committed = reply.result.may_have_committed;
            for (const zevod::result_t& m : reply.more_results)
                may_have_committed = may_have_committed || m.may_have_committed;
            outcome = reply.transaction_ended == transaction_end_t::ROLLED_BACK || !may_have_committed
                          ? transaction_outcome_t::ROLLED_BACK
                          : transaction_outcome_t::UNKNOWN;
        }
    } else if (before == transaction_state_t::NONE) {
        outcome = transaction_outcome_t::NONE;
    } else if (reply.transaction_ended == transaction_end_t::COMMITTED) {
        outcome = transaction_outcome_t::COMMITTED;
    } else if (reply.transaction_ended == transaction_end_t::ROLLED_BACK) {
        outcome = rollback_rule();
    } else {
        bool implicit = commits.implicit && !(base::p_equal_ignore_case(first_word, "SET") &&
                                              session.transaction != transaction_state_t::NONE);
        bool decided = false;
        if (reply.ok) {
            if (implicit || (before != transaction_state_t::FAILED && commits.commits &&
                             session.transaction == transaction_state_t::NONE)) {
                outcome = transaction_outcome_t::COMMITTED;
                decided = true;
            }
        } else if (implicit && session.transaction == transaction_state_t::NONE) {
            outcome = transaction_outcome_t::COMMITTED;
            decided = true;
            append_to_error(r,
                            "The statement committed the open transaction before it failed: what the transaction "
                            "did is saved.");
        }
        if (!decided) {
            if (session.transaction != transaction_state_t::NONE) {
                outcome = transaction_outcome_t::NONE;
            } else if (reply.transaction_ended == transaction_end_t::ENDED &&
                       zevod::may_commit(connection.engine, sql, rules)) {
                outcome = transaction_outcome_t::UNKNOWN;
                std::string_view text =
                    "The transaction ended in it, and the server doesn't say whether it committed: check the data.";
                if (r.kind == result_kind_t::ERROR)
                    append_to_error(r, text);
                else
                    show_notification(text, true, problem_id(problem_t::TRANSACTION, session.tab_id));
            } else {
                outcome = rollback_rule();
            }
        }
    }

    if (!reply.connected) {
        bool undone = before != transaction_state_t::NONE && reply.transaction_ended != transaction_end_t::PREPARED &&
                      outcome != transaction_outcome_t::COMMITTED;
        if (autocommit_was_off || undone || r.transaction_lost) {
            if (outcome == transaction_outcome_t::UNKNOWN) {
                session.transaction_lost = tab_transaction_end_t::UNKNOWN;
                show_message(
                    "The connection dropped before the server said how the transaction ended: whether it committed "
                    "is unknown. Check the data, then Reconnect the tab (its dot) to go on.");
            } else if (undone) {
                session.transaction_lost = tab_transaction_end_t::UNDONE;
                show_message(
                    "The server rolled back the transaction the connection held: nothing in it was "
                    "saved. Reconnect the tab (its dot) to go on.");
            } else {
                session.transaction_lost = tab_transaction_end_t::AUTOCOMMIT_OFF;
                show_message("Reconnect the tab (its dot) to go on: the new session runs with autocommit on.");
            }
            return outcome;
        }
    }
    std::string message;
    std::string went = named_session_state_text(reply.session_state);
    // State the server changed without a name still went: the plain sentence says so.
    if (r.session_lost || (!reply.connected && reply.session_state != 0 && went.empty()))
        message = "Reconnect the tab (its dot) to go on in a new session.";
    else if (!reply.connected && !went.empty())
        message = base::message(
            "The session's % went with the connection. Reconnect the tab (its dot) to go on in a new session, "
            "without them.",
            went);
    if (!message.empty()) {
        if (r.session_lost) {
            session.link = tab_link_t::LOST;
            if (session.session_state == 0) session.session_state = zevod::session_state::UNNAMED;
        }
        show_message(message);
    }
    return outcome;
}

}  // namespace

transaction_outcome_t follow_tab_transaction(query_session_t& session, const connection_session_t& connection,
                                             zevod::transaction_state_t before, bool had_branches,
                                             bool autocommit_was_off, reply_t& reply, std::string_view sql) {
    transaction_outcome_t outcome =
        decide_tab_transaction(session, connection, before, had_branches, autocommit_was_off, reply, sql);
    // The grid already shows the edits made in the transaction: a rollback takes them back.
    transaction_outcome_t final_outcome = outcome != transaction_outcome_t::COMMITTED && !reply.xa_lost.empty()
                                              ? transaction_outcome_t::ROLLED_BACK
                                              : outcome;
    if (final_outcome == transaction_outcome_t::ROLLED_BACK) {
        if (restore_edited_cells(session))
            show_notification("Rolled back: the edited cells show their old values again.", false, 0);
        forget_edit_undos(session);
    } else if (final_outcome != transaction_outcome_t::NONE) {
        forget_edit_undos(session);
    }
    return outcome;
}

bool take_tab_replies(query_session_t& session, connection_session_t& connection, double now) {
    std::vector<reply_t> replies = zevod::take_replies(session.worker);
    for (reply_t& reply : replies) {
        vuzar::request_frame_at(vuzar::time_now());
        const activity_record_t* record = find_request_activity(connection.id, reply.request_id);
        std::string sql = record ? record->sql : std::string();
        complete_activity_reply(connection.id, reply);
        zevod::transaction_state_t before = session.transaction;
        bool had_branches = !session.xa_prepared.empty();
        bool autocommit_was_off = session.autocommit_off;
        session.transaction = reply.transaction;
        if (reply.connected && reply.transaction != zevod::transaction_state_t::NONE) {
            const zevod::result_t* failed = first_error(reply);
            const zevod::result_t& explains = failed ? *failed : reply.result;
            if (!explains.session_lost)
                session.transaction_database = reply.database.empty() ? session.link_database : reply.database;
        }
        session.autocommit_off = reply.autocommit_off;
        session.session_id = reply.connection_id;
        session.session_started = reply.session_started;
        session.session_started_failure = reply.session_started_failure;
        if (reply.kind == request_kind_t::DISCONNECT) {
            session.session_state = session.other_sessions_state = 0;
        } else if (session.link == tab_link_t::LOST) {
            session.session_state |= reply.session_state;
            session.other_sessions_state |= reply.other_sessions_state;
        } else {
            session.session_state = reply.session_state;
            session.other_sessions_state = reply.other_sessions_state;
        }
        if (reply.xa_prepared.size() > session.xa_prepared.size()) session.xa_session_id = reply.connection_id;
        set_xa_prepared(session, reply.xa_prepared, reply.xa_databases);
        session.sql_rules = reply.sql_rules;
        session.last_used_at = now;
        if (reply.reconnected) reconnected(session, connection);
        switch (reply.kind) {
            case request_kind_t::CONNECT:
                if (reply.request_id == session.connect_request_id) take_tab_connect_reply(session, connection, reply);
                break;
            case request_kind_t::QUERY:
            case request_kind_t::SCRIPT:
                if (resend_unsent(session, connection, reply, sql)) break;
                follow_tab_transaction(session, connection, before, had_branches, autocommit_was_off, reply, sql);
                if (!(query_pane_hooks.take_ending_reply && query_pane_hooks.take_ending_reply(session, reply)))
                    take_query_reply(connection, reply);
                if (!reply.connected) {
                    session.link = tab_link_t::LOST;
                    session.transaction = zevod::transaction_state_t::NONE;
                }
                break;
            case request_kind_t::DISCONNECT:
                if (session.link != tab_link_t::CONNECTING) session.link = tab_link_t::CLOSED;
                break;
            case request_kind_t::END_SESSION:
                take_query_reply(connection, reply);
                break;
            default:
                break;
        }
        // Only the connection's own replies move its dot: when this session found otherwise, the
        // connection's worker looks for itself.
        if (reply.kind != request_kind_t::DISCONNECT) check_connection_link(connection, reply.connected);
        zevod::free_reply(reply);
    }
    return !replies.empty();
}

std::string results_not_kept_text(const query_session_t& session) {
    int64_t c = session.results_not_kept;
    int64_t n = session.notices_not_kept;
    std::string t = base::message("% more result set% kept: a run keeps its first %, and every error.", c,
                                  c == 1 ? " wasn't" : "s weren't", RESULT_LIMIT);
    if (c == 1 && n == 1) return base::message("% It had messages (PRINT, warnings), which went with it.", t);
    if (n == 0) return t;
    return base::message("% % of them had messages (PRINT, warnings), which went with them.", t, n);
}

// The rows in the grid's order: the results pane's filter and sort, else arrival order.
static void arrange_rows(query_result_t& result) {
    if (query_pane_hooks.arrange_result_rows) {
        query_pane_hooks.arrange_result_rows(result);
        return;
    }
    result.visible_rows.clear();
    for (int64_t row = 0; row < result.result.row_count; row++) result.visible_rows.push_back(row);
}

namespace {

// A load-more run's reply: the new result set takes the place of the one it reads further.
void take_load_more(query_session_t& session, std::vector<query_result_t>& added) {
    query_result_t& old = session.results[static_cast<size_t>(session.replace_result)];
    std::string message;
    for (const query_result_t& r : added)
        if (message.empty() && r.result.kind == result_kind_t::ERROR)
            message = base::message("Load more failed: %", r.result.error);
    if (message.empty() && static_cast<int64_t>(added.size()) != old.sets)
        message = base::message("Load more got % results this time, not %. Run the statement again to see them.",
                                added.size(), old.sets);
    if (message.empty()) {
        const zevod::result_t& fresh = added[static_cast<size_t>(old.set)].result;
        bool same = fresh.columns.size() == old.result.columns.size();
        for (size_t i = 0; same && i < fresh.columns.size(); i++)
            same = fresh.columns[i].name == old.result.columns[i].name;
        if (!same) message = "Load more got other columns this time. Run the statement again to see them.";
    }
    if (!message.empty()) {
        for (query_result_t& r : added) free_query_result(r);
        stop_query(session, message);
        return;
    }
    query_result_t fresh = std::move(added[static_cast<size_t>(old.set)]);
    for (query_result_t& r : added) free_query_result(r);
    fresh.sort_column = old.sort_column;
    fresh.sort_descending = old.sort_descending;
    fresh.filter = std::move(old.filter);
    free_query_result(old);
    arrange_rows(fresh);
    if (query_pane_hooks.measure_result_columns) query_pane_hooks.measure_result_columns(fresh);
    old = std::move(fresh);
    session.active_result = session.replace_result;
    session.replace_result = -1;
    session.running = false;
    session.completed_runs++;
}

}  // namespace

namespace {

void log_failed_query(const connection_session_t& connection, double elapsed_ms, std::string_view error,
                      std::string_view sql) {
    bool secret = zevod::contains_password(sql, connection.sql_rules);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", elapsed_ms);
    std::string elapsed = ms;
    if (elapsed.size() > 2 && elapsed.compare(elapsed.size() - 2, 2, ".0") == 0) elapsed.resize(elapsed.size() - 2);
    vuzar::app_log("Query failed on % (% ms): %\n%", connection.name, elapsed, secret ? SERVER_ERROR_OMITTED : error,
                   secret ? SQL_OMITTED : sql);
}

}  // namespace

bool take_query_reply(connection_session_t& connection, reply_t& reply) {
    query_session_t* session = nullptr;
    for (auto& s : query_sessions) {
        if (reply.request_id == 0) break;
        if (s->edit_request_id == reply.request_id) {
            take_row_edit_reply(*s, connection, reply);
            return true;
        }
        if (s->running && s->request_id == reply.request_id) {
            session = s.get();
            break;
        }
    }
    if (!session) return false;

    std::string statement;
    int64_t step = -1;  // the step of the run the statement is
    if (!session->pending_statements.empty()) {
        statement = std::move(session->pending_statements.front());
        session->pending_statements.erase(session->pending_statements.begin());
        zevod::follow_script_rules(session->cut, statement);
        if (session->next_step >= 0) step = session->next_step++;
    }
    // A script answers by the statement it stopped at.
    if (session->bulk_run && !session->in_ending && reply.failed_at >= 0 &&
        reply.failed_at < (int64_t)session->run.steps.size())
        step = reply.failed_at;

    std::vector<zevod::result_t*> results{&reply.result};
    for (zevod::result_t& r : reply.more_results) results.push_back(&r);
    bool any_error = false;
    for (const zevod::result_t* r : results) any_error = any_error || r->kind == result_kind_t::ERROR;

    // The user asked to cancel and the server's error says it was: not a failure of the SQL.
    const bool cancelled = session->cancel_asked_at != 0 && p_activity_cancel_reply(reply);
    std::string text = session->bulk_run
                           ? reply.failed_statement
                           : std::string(zevod::skip_sql_comments(statement, session_sql_rules(session, connection)));

    // The statement's time is the worker's, which the time between sending the request and
    // taking its reply on the app's own clock bounds: a run's clock that stood still (a script's
    // while the app is busy) shows no time.
    const double elapsed_ms =
        std::max(0.0, std::min(reply.elapsed_ms, (vuzar::time_now() - session->request_sent_at) * 1000.0));
    std::vector<query_result_t> added;
    std::string switched;  // the database a statement switched the session to
    for (size_t i = 0; i < results.size(); i++) {
        if (results[i]->kind == result_kind_t::ERROR)
            log_failed_query(connection, reply.elapsed_ms, results[i]->error, text);
        query_result_t kept;
        kept.result = std::move(*results[i]);
        *results[i] = zevod::result_t();
        kept.set = static_cast<int64_t>(i);
        kept.cancelled = cancelled && kept.result.kind == result_kind_t::ERROR;
        kept.elapsed_ms = elapsed_ms;
        kept.session_id = reply.connection_id;
        kept.session_state = reply.session_state;
        kept.tables_version = tables_version_counter;
        kept.sql = text;
        kept.step = step;
        kept.database = session->database.empty() && session->run_on_tab ? session->link_database : session->database;
        if (!kept.result.database.empty()) session->database = switched = kept.result.database;
        added.push_back(std::move(kept));
    }
    // A USE moves the tab: its picker, status and next runs follow the session's database.
    if (!switched.empty() && session->run_on_tab)
        if (tab_t* tab = open_tab_with_id(session->tab_id))
            if (tab->document.kind == tab_kind_t::QUERY && tab->source == connection.id) tab->database = switched;
    for (query_result_t& r : added) r.sets = static_cast<int64_t>(added.size());
    // Sent one at a time, a guard (worker.h's request_t) that counted rows stops the run as the
    // script run does: its ending follows.
    bool guarded = false;
    const zevod::run_step_t* answered = session->bulk_run ? nullptr : session->run.at(step);
    if (answered && answered->guard && !any_error && added.front().result.kind == result_kind_t::ROWS &&
        added.front().result.row_count > 0) {
        zevod::cell_value_t count = zevod::read_result_cell(added.front().result, 0, 0);
        guarded = !count.is_null && !count.text.empty() && count.text != "0";
    }
    bool all_failed = true;
    for (const query_result_t& r : added) all_failed = all_failed && r.result.kind == result_kind_t::ERROR;
    note_schema_change(connection, *session, statement, all_failed);

    if (session->replace_result >= 0 && session->replace_result < static_cast<int64_t>(session->results.size())) {
        take_load_more(*session, added);
        return true;
    }

    const zevod::results_not_kept_t& dropped = added.back().result.results_not_kept;
    session->results_not_kept += dropped.count;
    session->notices_not_kept += dropped.with_notices;
    // Read before the results move into the session (a moved error keeps its kind, not its state).
    bool refused_write = false;
    for (const query_result_t& r : added)
        refused_write = refused_write || zevod::p_refused_as_write(connection.engine, r.result);
    int64_t first_error_index = -1;
    for (size_t i = 0; i < added.size(); i++) {
        query_result_t& r = added[i];
        bool ok = r.result.kind == result_kind_t::OK;
        if (!session->bulk_run && ok && !session->results.empty() &&
            session->results.back().result.kind == result_kind_t::OK && session->results_not_kept == 0) {
            combine_statement_results(session->results.back(), r, i != 0);
        } else if (static_cast<int64_t>(session->results.size()) < RESULT_LIMIT ||
                   r.result.kind == result_kind_t::ERROR) {
            arrange_rows(r);
            if (query_pane_hooks.measure_result_columns) query_pane_hooks.measure_result_columns(r);
            if (r.result.kind == result_kind_t::ERROR && first_error_index < 0)
                first_error_index = static_cast<int64_t>(session->results.size());
            session->results.push_back(std::move(r));
        } else {
            if (!r.result.notices.empty()) session->notices_not_kept++;
            free_query_result(r);
            session->results_not_kept++;
        }
    }
    session->create_database_first = false;
    // The statement a Cancel came during ended without an error: the run stops where the Cancel
    // cut it, and says so there, before its ending's results.
    auto say_cancelled = [&] {
        session->cut_by_cancel = false;
        query_result_t kept;
        kept.result = error_result("Cancelled before this statement ran");
        kept.cancelled = true;
        kept.sql = std::move(session->cut_before);
        kept.step = session->next_step;
        session->cut_before.clear();
        first_error_index = static_cast<int64_t>(session->results.size());
        session->results.push_back(std::move(kept));
        any_error = true;
    };
    if (session->cut_by_cancel && !session->in_ending) {
        if (!any_error && !guarded)
            say_cancelled();
        else
            session->cut_by_cancel = false;
    }

    auto queue_ending = [&] {
        session->in_ending = true;
        session->pending_statements = std::move(session->run_ending);
        session->run_ending.clear();
        // The ending's steps stand after the run's.
        session->next_step = (int64_t)session->run.steps.size();
        if (any_error) session->run_error = first_error_index;
        send_next_statement(*session, connection);
    };
    if (!any_error && !guarded && !session->pending_statements.empty()) {
        if (rest_reads_the_same(*session, connection)) {
            send_next_statement(*session, connection);
            return true;
        }
        drop_pending(*session);
        if (session->results_not_kept != 0) show_notification(results_not_kept_text(*session), false, 0);
        session->run_error = -1;
        stop_query(*session, base::message("The run stopped: %.",
                                           "a statement before this one changed how the session reads strings, so "
                                           "this one reads another way now than when the script was cut into "
                                           "statements. Run the statements that change it by themselves first, then "
                                           "the rest"));
        return true;
    }
    if (!session->run_ending.empty()) {
        queue_ending();
        return true;
    }
    std::vector<std::string> refused;
    if (refused_write && connection.prod && !session->writes_allowed) {
        refused.push_back(statement);
        for (const std::string& s : session->pending_statements) refused.push_back(s);
    }
    if (session->cut_by_cancel) say_cancelled();
    session->running = false;
    session->in_ending = false;
    session->completed_runs++;
    if (session->results_not_kept != 0) show_notification(results_not_kept_text(*session), false, 0);
    drop_pending(*session);
    if (!refused.empty() && query_pane_hooks.ask_production_refused)
        query_pane_hooks.ask_production_refused(*session, session->database, refused, session->bulk_run,
                                                session->explain_run);
    if (any_error)
        session->active_result = first_error_index;
    else
        session->active_result = session->run_error > 0 ? session->run_error : 0;
    session->run_error = -1;
    return true;
}

//============================================================================================
// Status and cancelling
//============================================================================================

std::string format_progress(double percent) {
    char text[32];
    if (percent < 0.1) return "<0.1%";
    if (percent < 10)
        std::snprintf(text, sizeof text, "%.1f%%", percent);
    else
        std::snprintf(text, sizeof text, "%lld%%", static_cast<long long>(percent));
    return text;
}

std::string notice_line(std::string_view text) {
    std::string_view head = text.substr(0, std::min<size_t>(text.size(), 201));
    size_t feed = head.find('\n');
    if (feed != std::string_view::npos) return std::string(text.substr(0, feed));
    if (text.size() <= 200) return std::string(text);
    return std::string(text.substr(0, base::utf8_clip(text, 200))) + "…";
}

bool tab_stuck(const query_session_t& session) {
    return zevod::worker_busy(session.worker).busy && session.cancel_asked_at > 0 &&
           vuzar::time_now() - session.cancel_asked_at >= 5;
}

std::string query_status(const query_session_t& session) {
    const connection_session_t* connection = find_connection(session.connection_id);
    if (!connection || !session.running) return {};
    if (session.run_on_tab && session.link == tab_link_t::CONNECTING)
        return base::message("Connecting to %", connection->name);
    // A run not on the tab's own link went to the connection's worker: its progress is that worker's.
    const zevod::worker_t& worker = session.run_on_tab ? session.worker : connection->worker;
    zevod::request_status_t status = zevod::request_status(worker, session.request_id);
    if (status.queued) {
        switch (status.waits_behind) {
            case request_kind_t::CONNECT:
                return "Waiting for the connection to open";
            case request_kind_t::LIST_DATABASES:
                return "Waiting for the database list to load";
            case request_kind_t::LOAD_TABLES:
                return "Waiting for a table list to load";
            case request_kind_t::DISCONNECT:
                return "Waiting for the connection to close";
            default:
                return "Waiting for another query to finish";
        }
    }
    if (status.cancelling)
        return tab_stuck(session) ? "Still running after Cancel: Disconnect drops the connection" : "Cancelling";
    if (status.switching_database) {
        if (connection->engine == zevod::engine_t::POSTGRES) return base::message("Logging in to %", session.database);
        if (connection->engine != zevod::engine_t::SQLITE) return base::message("Switching to %", session.database);
    }
    std::string t = base::message("Waiting for % to answer", connection->name);
    if (status.rows_read > 0) t = base::message("Reading rows · % so far", status.rows_read);
    if (session.bulk_run) {
        zevod::script_progress_t progress = zevod::script_progress(worker);
        int64_t done = progress.statements_finished, count = progress.statement_count;
        // The worker counts the script as it cut it; where that is the cut counted here, the
        // run's own statements aside.
        if (count > 0 && (int64_t)session.counted_through.size() == count) {
            done = done > 0 ? session.counted_through[(size_t)std::min(done, count) - 1] : 0;
            count = session.counted_through.back();
        }
        if (count != 0) t = base::message("Ran % of % statements", done, count);
    }
    if (!status.stage.empty()) t = base::message("% · %", t, status.stage);
    if (status.percent_complete > 0) t = base::message("% · %", t, format_progress(status.percent_complete));
    if (!status.message.empty()) t = base::message("% · it said: %", t, notice_line(status.message));
    zevod::server_activity_read_t server = zevod::server_activity(worker, session.request_id);
    if (server.has_status) {
        const zevod::server_activity_t& a = server.status;
        if (!a.state.empty() && status.stage.find(a.state) == std::string::npos)
            t = base::message("% · server: %", t, a.state);
        if (!a.waiting_on.empty()) t = base::message("% · waiting on %", t, a.waiting_on);
        if (a.blocking_session_id != 0) t = base::message("% · blocked by session %", t, a.blocking_session_id);
        if (a.percent_complete > 0 && status.percent_complete <= 0)
            t = base::message("% · %", t, format_progress(a.percent_complete));
        if (a.rows_estimated != 0) t = base::message("% · % of ~% rows", t, a.rows_produced, a.rows_estimated);
    }
    return t;
}

void cancel_query(std::string_view tab_id) {
    query_session_t& session = query_session(tab_id);
    // A run not on the tab's own link went to the connection's worker: that one is busy with it.
    connection_session_t* runs_on = session.run_on_tab ? nullptr : find_connection(session.connection_id);
    if (zevod::worker_busy(runs_on ? runs_on->worker : session.worker).busy && session.cancel_asked_at == 0)
        session.cancel_asked_at = vuzar::time_now();
    if (query_pane_hooks.cancel_ending_step && query_pane_hooks.cancel_ending_step(session)) return;
    if (!session.running) {
        cancel_row_edit(session);
        return;
    }
    if (!find_connection(session.connection_id)) {
        drop_pending(session);
        stop_cancelled_query(session, "Cancelled.");
        return;
    }
    if (session.run_on_tab && session.link == tab_link_t::CONNECTING) {
        finish_activity(find_request_activity(session.link_connection_id, session.connect_request_id),
                        activity_status_t::CANCELLED, "Cancelled while connecting.", 0, 0);
        stop_tab_link(session);
        drop_pending(session);
        stop_cancelled_query(session, "Cancelled.");
        return;
    }
    // The run's ending (a rollback, the removal of what the run made for itself) runs whole; the
    // Cancel still stops what would follow the run.
    if (session.in_ending) {
        session.cut_by_cancel = true;
        return;
    }
    // The statement in flight stays at the front: its reply takes its text from there.
    if (session.pending_statements.size() > 1) {
        session.cut_by_cancel = true;
        session.cut_before = std::move(session.pending_statements[1]);
        session.pending_statements.resize(1);
    }
    connection_session_t* connection = find_connection(session.connection_id);
    zevod::worker_t& worker = session.run_on_tab ? session.worker : connection->worker;
    zevod::cancel_status_t status = zevod::cancel_request(worker, session.request_id);
    activity_record_t* record = find_request_activity(session.connection_id, session.request_id);
    if ((status.status == 1 || status.status == 2) && record) record->cancel_requested = true;
    if (status.status == 1 || status.status == 2) problem_close(problem_t::CANCEL, session.tab_id);
    if (status.status == 1) {
        finish_activity(record, activity_status_t::CANCELLED, "Cancelled before it ran.", 0, 0);
        drop_pending(session);
        stop_cancelled_query(session, "Cancelled before it ran.");
    }
    if (status.status == 3)
        show_notification(base::message("Cancel failed: %", status.error), true,
                          problem_id(problem_t::CANCEL, session.tab_id));
}

int64_t tab_long_running_request_id(const query_session_t& session) {
    zevod::worker_busy_t busy = zevod::worker_busy(session.worker);
    if (busy.busy && session.running && session.run_on_tab && session.request_id == busy.running_request_id &&
        vuzar::time_now() - session.started_at >= 2)
        return session.request_id;
    return 0;
}

int64_t long_running_request_id(const connection_session_t& connection) {
    zevod::worker_busy_t busy = zevod::worker_busy(connection.worker);
    if (!busy.busy) return 0;
    for (const auto& s : query_sessions)
        if (s->running && !s->run_on_tab && s->request_id == busy.running_request_id &&
            s->connection_id == connection.id && vuzar::time_now() - s->started_at >= 2)
            return s->request_id;
    return 0;
}

bool result_rows_ready(const query_session_t& session, const query_result_t& result) {
    return result.result.kind == result_kind_t::ROWS && result.result.row_count > 0 && !session.running;
}

bool catalog_fits_result(const connection_database_t* database, const query_result_t& result) {
    return database && database->tables_read && !database->from_cache &&
           (result.session_state & zevod::session_state::IDENTITY) == 0;
}

bool tab_busy(std::string_view tab_id) {
    const query_session_t* s = find_query_session(tab_id);
    if (!s) return false;
    if (s->running || s->edit_request_id != 0 || !s->edit_sql.empty()) return true;
    return query_pane_hooks.ending_step_out && query_pane_hooks.ending_step_out(tab_id);
}

bool query_running(std::string_view tab_id) {
    const query_session_t* s = find_query_session(tab_id);
    return s && s->running;
}

}  // namespace vornel
