// Transaction endings, and the drop and production questions around a running statement.
//
// An action that would end tabs' server sessions (closing a tab, disconnecting, editing, saving
// or removing a connection, quitting) asks ask_before_ending first. When tabs hold transactions
// the action is put on hold in the one global `ending`, the user is asked to commit or roll back,
// the chosen ending goes out step by step on each tab's own session (COMMIT or ROLLBACK, then the
// engine's end statement of each prepared id), and go_on resumes the action once every step is
// answered. The ending moves IDLE -> ASKED -> SENDING -> DONE -> (ABANDON) -> IDLE; the states
// are read off the record: tabs without steps is ASKED, steps is SENDING, `done` is DONE.
//
// Index:
//   Texts ............ ending_question, tab_names and the lists the boxes read
//   Asking ........... ask_before_ending, end_tab_transaction
//   Steps ............ send_ending, send_next_ending_step, take_ending_reply, fail_ending,
//                      cancel_ending_step, leave_ending
//   Resuming ......... clear_ending, go_on_ending, go_on
//   Drop and cancel .. ask_production_refused, cancel_command, ask_to_drop, go_on_after_drop
//
// UI thread only.
#include <algorithm>

#include "app/activity.h"
#include "app/command_rules.h"
#include "app/connection_store.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/query_files.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "app/update.h"
#include "base/message.h"
#include "panes/connection_dialogs/chooser.h"
#include "panes/connection_dialogs/form.h"
#include "panes/query_actions.h"
#include "panes/shell/close_prompt.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect_transactions.h"

namespace vornel {

namespace {

using zevod::transaction_state_t;

bool contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The link holds a live transaction the session itself can end with COMMIT or ROLLBACK.
bool live_transaction(const query_session_t& session) {
    return link_holds_transaction(session) && !session_in_xa_branch(session);
}

void show_problem(problem_t kind, std::string_view tab_id, std::string_view text) {
    show_notification(text, true, problem_id(kind, tab_id));
}

void waiting_notice() {
    show_notice(base::message("Waiting for the transaction in % to end. If it doesn't, Cancel it there.",
                              tab_names(ending.tabs)));
}

// The stuck sessions among these tabs.
std::vector<std::string> stuck_tabs(const std::vector<std::string>& tab_ids) {
    std::vector<std::string> stuck;
    for (const std::string& id : tab_ids)
        if (const query_session_t* s = find_query_session(id); s && tab_stuck(*s)) stuck.push_back(id);
    return stuck;
}

// Takes the tab's steps out of the queue, except the one that is out when `keep_out` holds.
void remove_tab_steps(std::string_view tab_id, bool keep_out) {
    std::erase_if(ending.steps, [&](const ending_step_t& step) {
        return step.tab_id == tab_id && !(keep_out && step.request_id != 0);
    });
}

}  // namespace

//============================================================================================
// Texts
//============================================================================================

std::string tab_names(const std::vector<std::string>& tab_ids) {
    std::string names;
    for (const std::string& id : tab_ids)
        if (const tab_t* tab = open_tab_with_id(id)) names += (names.empty() ? "" : ", ") + tab->name;
    return names;
}

ending_split_t ending_tabs_by_transaction(const std::vector<std::string>& tab_ids) {
    ending_split_t split;
    for (const std::string& id : tab_ids)
        (tab_transaction(id) == transaction_state_t::FAILED ? split.failed : split.others).push_back(id);
    return split;
}

bool ending_commits(std::string_view tab_id, bool commit) {
    return commit && tab_transaction(tab_id) != transaction_state_t::FAILED;
}

std::string ending_question(const std::vector<std::string>& tab_ids) {
    ending_split_t split = ending_tabs_by_transaction(tab_ids);
    if (!split.failed.empty()) {
        std::string failed =
            base::message("The transaction in % failed: %.", tab_names(split.failed), "only a rollback ends it");
        if (split.others.empty()) return failed;
        bool one = split.others.size() == 1;
        return base::message("% % % an open transaction: Commit commits %, and rolls back the failed.", failed,
                             tab_names(split.others), one ? "has" : "have", one ? "it" : "them");
    }
    if (split.others.size() == 1) return base::message("% has an open transaction.", tab_names(split.others));
    return base::message("% have open transactions.", tab_names(split.others));
}

std::vector<std::string> ending_xids() {
    std::vector<std::string> ids;
    for (const std::string& id : ending.tabs)
        if (const query_session_t* s = find_query_session(id))
            ids.insert(ids.end(), s->xa_prepared.begin(), s->xa_prepared.end());
    return ids;
}

bool ending_only_xa() {
    for (const std::string& id : ending.tabs)
        if (const query_session_t* s = find_query_session(id); s && live_transaction(*s)) return false;
    return !ending_xids().empty();
}

std::string first_prepared_tab(const std::vector<std::string>& tab_ids) {
    for (const std::string& id : tab_ids)
        if (const query_session_t* s = find_query_session(id); s && !s->xa_prepared.empty()) return id;
    return {};
}

std::string link_connection_of(std::string_view tab_id) {
    const query_session_t* s = find_query_session(tab_id);
    return s ? s->link_connection_id : std::string();
}

//============================================================================================
// Asking
//============================================================================================

bool ask_before_ending(ending_action_t action, const std::vector<std::string>& tab_ids,
                       std::string_view resume_connection) {
    if (tab_ids.empty()) return true;
    std::vector<std::string> held;
    for (const std::string& id : tab_ids)
        if (tab_transaction(id) != transaction_state_t::NONE) held.push_back(id);
    if (held.empty()) return true;
    const std::string resume_tab = tab_ids.front();

    if (ending_under_way()) {
        std::vector<std::string> stuck = stuck_tabs(ending.tabs);
        if (!stuck.empty())
            ask_to_drop(action, stuck, resume_tab, resume_connection);
        else
            waiting_notice();
        return false;
    }
    // A busy tab that is not stuck refuses the action: the first one decides.
    std::vector<std::string> stuck;
    for (const std::string& id : held) {
        const query_session_t* s = find_query_session(id);
        if (!s || !tab_busy(id)) continue;
        if (tab_stuck(*s)) {
            stuck.push_back(id);
            continue;
        }
        const tab_t* tab = open_tab_with_id(id);
        if (!tab) return false;
        if (s->running)
            show_notice(base::message("%.", query_running_text(tab->name)));
        else
            show_notice(
                base::message("%: cancel it, or wait for it, first. A lock another session holds may keep it "
                              "waiting.",
                              row_edit_out_text(tab->name)));
        return false;
    }
    if (!stuck.empty()) {
        ask_to_drop(action, stuck, resume_tab, resume_connection);
        return false;
    }
    ending.action = action;
    clear_ending();
    ending.tabs = std::move(held);
    ending.resume_connection.assign(resume_connection);
    ending.resume_tab = resume_tab;
    vuzar::app_log("Ending asked for %", tab_names(ending.tabs));
    app_hooks.message_box_open(app_ui(), ENDING_BOX_ID, ending_box());
    return false;
}

void end_tab_transaction(tab_t& tab, bool commit) {
    if (tab_transaction(tab.id) == transaction_state_t::NONE || tab_busy(tab.id) || ending_under_way()) return;
    ending.action = ending_action_t::NONE;
    clear_ending();
    ending.tabs = {tab.id};
    ending.resume_tab = tab.id;
    ending.resume_connection.clear();
    send_ending(commit);
}

//============================================================================================
// Steps
//============================================================================================

void send_ending(bool commit) {
    for (const std::string& id : ending.tabs) {
        query_session_t& session = query_session(id);
        const connection_session_t* connection = find_connection(session.link_connection_id);
        bool commits = ending_commits(id, commit);
        if (live_transaction(session)) {
            ending_step_t step;
            step.tab_id = id;
            step.sql = commits ? "COMMIT" : "ROLLBACK";
            step.commits = commits;
            ending.steps.push_back(std::move(step));
        }
        if (!connection) continue;
        for (size_t i = 0; i < session.xa_prepared.size(); ++i) {
            ending_step_t step;
            step.tab_id = id;
            step.xid = session.xa_prepared[i];
            step.sql = zevod::xa_end_sql(connection->engine, step.xid, commit);
            step.database = i < session.xa_databases.size() ? session.xa_databases[i] : std::string();
            step.engine = connection->engine;
            // A prepared id is committed when Commit was chosen, even beside a failed transaction.
            step.commits = commit;
            ending.steps.push_back(std::move(step));
        }
    }
    const std::vector<std::string> tabs = ending.tabs;
    for (const std::string& id : tabs) send_next_ending_step(id);
    if (ending.steps.empty()) ending.done = true;
}

void send_next_ending_step(std::string_view tab_id) {
    auto step = std::find_if(ending.steps.begin(), ending.steps.end(),
                             [&](const ending_step_t& s) { return s.tab_id == tab_id; });
    if (step == ending.steps.end() || step->request_id != 0) return;
    query_session_t& session = query_session(tab_id);
    // The statement and label are copied: a failed send changes the queue.
    const std::string sql = step->sql, database = step->database;
    tab_statement_sent_t sent = send_tab_statement(session, sql, step->commits ? "Commit" : "Roll back", database);
    if (sent.request_id != 0) {
        step->request_id = sent.request_id;
        return;
    }
    fail_ending(session, sent.error.empty() ? "The server can't be reached to end it." : sent.error);
    if (ending.steps.empty()) ending.done = true;
}

bool take_ending_reply(query_session_t& session, zevod::reply_t& reply) {
    auto at = std::find_if(ending.steps.begin(), ending.steps.end(), [&](const ending_step_t& s) {
        return s.request_id != 0 && s.request_id == reply.request_id;
    });
    if (at == ending.steps.end()) return false;
    ending_step_t step = std::move(*at);
    ending.steps.erase(at);

    const zevod::result_t* looked = &reply.result;
    if (reply.result.kind != zevod::result_kind_t::ERROR)
        for (const zevod::result_t& r : reply.more_results)
            if (r.kind == zevod::result_kind_t::ERROR) {
                looked = &r;
                break;
            }
    const bool error = looked->kind == zevod::result_kind_t::ERROR;
    if (!step.xid.empty() && error && zevod::p_xa_unknown_xid(step.engine, *looked)) {
        std::string_view noun = zevod::ENGINES[step.engine].prepared_noun;
        std::string text = base::message(
            "% % was already ended, by another session or the server: whether it committed can't be "
            "told here.",
            noun, readable_xid(step.xid));
        show_problem(problem_t::TRANSACTION, session.tab_id, text);
    } else if (!reply.ok || error) {
        fail_ending(session, base::message("The transaction could not be ended: %",
                                           !looked->error.empty() ? looked->error : reply.error));
    } else if (step.xid.empty() && reply.transaction != transaction_state_t::NONE) {
        fail_ending(session,
                    "The transaction is still open after the COMMIT: it is nested. End it here before going on.");
    } else {
        problem_close(problem_t::ENDING, session.tab_id);
    }
    send_next_ending_step(session.tab_id);
    if (ending.steps.empty()) ending.done = true;
    return true;
}

void fail_ending(query_session_t& session, std::string_view message) {
    ending.failed = true;
    ending.failure.assign(message);
    stop_query(session, message);
    show_problem(problem_t::ENDING, session.tab_id, message);
    remove_tab_steps(session.tab_id, true);
}

bool cancel_ending_step(query_session_t& session) {
    auto step = std::find_if(ending.steps.begin(), ending.steps.end(),
                             [&](const ending_step_t& s) { return s.tab_id == session.tab_id; });
    if (step == ending.steps.end() || step->request_id == 0) return false;
    const int64_t request_id = step->request_id;
    zevod::cancel_status_t status = zevod::cancel_request(session.worker, request_id);
    activity_record_t* record = find_request_activity(session.link_connection_id, request_id);
    if (status.status == 1 || status.status == 2) {
        if (record) record->cancel_requested = true;
        problem_close(problem_t::CANCEL, session.tab_id);
    }
    if (status.status == 3) {
        std::string text = base::message("Cancel failed: %", status.error);
        show_problem(problem_t::CANCEL, session.tab_id, text);
    }
    if (status.status == 1) {
        finish_activity(record, activity_status_t::CANCELLED, "Cancelled before it ran.", 0, 0);
        std::erase_if(ending.steps, [&](const ending_step_t& s) { return s.request_id == request_id; });
        fail_ending(session, "Cancelled before it ran: the transaction is still open.");
        if (ending.steps.empty()) ending.done = true;
    }
    return true;
}

void leave_ending(std::string_view tab_id) {
    const bool under_way = ending_under_way();
    const bool listed = contains(ending.tabs, tab_id);
    remove_tab_steps(tab_id, false);
    std::erase(ending.tabs, tab_id);
    if (under_way && ending.steps.empty()) ending.done = true;
    if (!under_way && listed && ending.tabs.empty()) clear_ending();
}

//============================================================================================
// Resuming
//============================================================================================

void clear_ending() {
    ending.tabs.clear();
    ending.steps.clear();
    ending.failed = false;
    ending.failure.clear();
    ending.done = false;
}

void go_on_ending() {
    const std::string tab = ending.resume_tab;
    connection_session_t* connection = find_connection(ending.resume_connection);
    clear_ending();
    go_on(ending.action, tab, connection);
}

void go_on(ending_action_t action, std::string_view tab_id, connection_session_t* connection) {
    const std::string id(tab_id);
    auto tab_index = [&] { return id.empty() ? int64_t{-1} : open_tab_index(id); };
    auto ids = [](const connection_session_t& c) {
        std::vector<std::string> list;
        for (const query_session_t* s : tabs_in_transaction(c.id)) list.push_back(s->tab_id);
        return list;
    };
    vuzar::ui_t& ui = app_ui();
    switch (action) {
        case ending_action_t::CLOSE_TAB:
            if (int64_t i = tab_index(); i >= 0) request_close_tab(i);
            break;
        case ending_action_t::CLOSE_TAB_UNSAVED:
            if (tab_index() >= 0 && ask_before_ending(action, {id}, {}))
                if (int64_t i = tab_index(); i >= 0) close_tab(i);
            break;
        case ending_action_t::SAVE_AND_CLOSE_TAB:
            if (tab_index() >= 0 && ask_before_ending(action, {id}, {})) save_and_close_tab(id);
            break;
        case ending_action_t::DISCONNECT_TAB:
            if (tab_index() >= 0 && ask_before_ending(action, {id}, {})) disconnect_tab(query_session(id));
            break;
        case ending_action_t::DISCONNECT_CONNECTION:
            if (connection && ask_before_ending(action, ids(*connection), connection->id))
                disconnect_from_server(*connection);
            break;
        case ending_action_t::EDIT_CONNECTION:
            if (connection) open_edit_connection(ui, *connection);
            break;
        case ending_action_t::SAVE_CONNECTION:
            // The form may have been closed, or opened on another connection, while the ending
            // ran: only the form that asked is saved.
            if (connection && p_connection_form_open(ui) && connection_form.connection_id == connection->id)
                save_connection_form(ui, connection_form);
            break;
        case ending_action_t::ASK_REMOVE_CONNECTION:
            if (connection) open_remove_connection(ui, *connection);
            break;
        case ending_action_t::REMOVE_CONNECTION:
            if (connection && ask_before_ending(action, ids(*connection), connection->id)) {
                remove_connection(*connection);
                save_connections(true);
            }
            break;
        case ending_action_t::QUIT:
            request_quit(ui);
            break;
        case ending_action_t::NONE:
            break;
    }
}

//============================================================================================
// Production refusal, drop and cancel
//============================================================================================

void ask_production_refused(query_session_t& session, std::string_view database,
                            const std::vector<std::string>& statements, bool bulk_run, bool explain_run) {
    production_prompt_t p;
    p.tab_id = session.tab_id;
    p.database.assign(database);
    p.statements = statements;
    // Run again as it was sent: a bulk run's one text, or the statements left one by one.
    p.run = zevod::plain_statement_run(bulk_run ? std::vector<std::string>() : statements);
    if (bulk_run && !statements.empty()) p.run.script = statements.front();
    p.run.explain = explain_run;
    p.refused = true;
    production_prompt = std::move(p);
    app_hooks.message_box_open(app_ui(), PRODUCTION_BOX_ID, production_box());
}

void cancel_command(tab_t& tab) {
    query_session_t& session = query_session(tab.id);
    if (!tab_stuck(session)) {
        cancel_query(tab.id);
        return;
    }
    if (ending_step_out(tab.id) && !ending.failed)
        ask_to_drop(ending.action, {tab.id}, ending.resume_tab, ending.resume_connection);
    else
        ask_to_drop(ending_action_t::NONE, {tab.id}, {}, {});
}

void ask_to_drop(ending_action_t action, const std::vector<std::string>& tab_ids, std::string_view tab,
                 std::string_view connection) {
    drop_prompt.action = action;
    drop_prompt.tabs = tab_ids;
    drop_prompt.tab.assign(tab.empty() && !tab_ids.empty() ? std::string_view(tab_ids.front()) : tab);
    drop_prompt.connection.assign(connection);
    drop_prompt.statement_may_commit = false;
    drop_prompt.commit_out = false;
    for (const std::string& id : tab_ids) {
        const query_session_t* s = find_query_session(id);
        if (!s) continue;
        out_may_commit_t out = out_may_commit(*s);
        if (out.ending && out.commits) drop_prompt.commit_out = true;
        if (!out.ending && out.commits && link_holds_transaction(*s)) drop_prompt.statement_may_commit = true;
    }
    drop_prompt.asking = true;
    app_hooks.message_box_open(app_ui(), DROP_BOX_ID, drop_box());
}

void go_on_after_drop() {
    if (ending_under_way()) {
        const bool same = drop_prompt.action == ending.action &&
                          (drop_prompt.tab == ending.resume_tab ||
                           (!drop_prompt.connection.empty() && drop_prompt.connection == ending.resume_connection));
        if (!same) drop_prompt.go_on_later = true;
        return;
    }
    go_on(drop_prompt.action, drop_prompt.tab, find_connection(drop_prompt.connection));
}

}  // namespace vornel
