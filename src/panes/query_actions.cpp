#include "panes/query_actions.h"

#include <algorithm>
#include <span>

#include "app/command_hooks.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/schema_tab/editing.h"
#include "panes/shared/query_pane.h"
#include "panes/shell/close_prompt.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect_explain.h"
#include "zevod/dialect_transactions.h"
#include "zevod/script_file.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

namespace vornel {

many_prompt_t many_prompt;
production_prompt_t production_prompt;
drop_prompt_t drop_prompt;
ending_t ending;

namespace {

// Sent after the run's statements, whatever became of them; none when the run didn't start.
bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The connection may take a run: connected, or the tab's own link is open on it.
bool reachable(const connection_session_t& connection, const query_session_t& session) {
    return connection.state == connection_state_t::CONNECTED ||
           (session.link == tab_link_t::OPEN && session.link_connection_id == connection.id);
}

std::vector<std::string_view> views_of(const std::vector<std::string>& statements) {
    return std::vector<std::string_view>(statements.begin(), statements.end());
}

}  // namespace

// ---- Run requests -----------------------------------------------------------------------------

void request_query_run(tab_t& tab, run_mode_t mode, bool asked) {
    query_pane_view_t view = query_pane_for_tab(tab);
    if (!view.runs || (mode == run_mode_t::EXPLAIN && !view.explains) ||
        (mode == run_mode_t::BULK_RUN && !view.bulk_runs))
        return;
    query_session_t& session = query_session(tab.id);
    if (session.running) return;
    if (tab_in_ending(tab.id)) {
        show_notice("Waiting for the transaction to end.");
        return;
    }
    connection_session_t* connection = find_connection(tab.source);

    bool has_editor = find_editor(view.editor_id) != nullptr;
    std::string_view selection = has_editor ? editor_selection(view.editor_id) : std::string_view();
    bool selected = !blank(selection);
    std::string text(selected ? selection : has_editor ? editor_text(view.editor_id) : std::string_view());
    zevod::sql_rules_t rules = tab_sql_rules(&tab);

    std::vector<std::string> statements;
    bool split = mode == run_mode_t::RUN_ALL || mode == run_mode_t::BULK_RUN || selected;
    std::vector<std::string> passed_over;
    if (split && connection) {
        // A dump as its server's tool wrote it: what only that server's client does is named
        // before anything is sent, so no run stops part way through it.
        zevod::script_file_t file = zevod::prepare_script_file(connection->engine, text, rules);
        if (!file.ok) {
            fail_query(session, file.refusal);
            return;
        }
        text = std::move(file.text);
        passed_over = std::move(file.notes);
    }
    if (split) {
        // Cut as the server will read it, following the script's own SETs of the string rules.
        if (connection)
            for (const zevod::script_statement_t& s : zevod::cut_script(connection->engine, text, rules, false))
                statements.emplace_back(s.text);
        else
            for (std::string_view s : zevod::split_sql(text, rules, false)) statements.emplace_back(s);
    } else if (has_editor) {
        editor_statement_t at = editor_statement_at(view.editor_id, true);
        int64_t times = mode == run_mode_t::EXPLAIN ? 1 : at.times;
        if (!blank(at.text))
            for (int64_t i = 0; i < times; i++) statements.emplace_back(at.text);
    }
    if (statements.empty()) {
        show_notice("Nothing to run.");
        return;
    }
    if (!connection) {
        fail_query(session, "No connection is picked for this tab.");
        return;
    }
    if (!reachable(*connection, session)) {
        fail_query(session,
                   base::message("Not connected to %. Right-click it in Data sources to connect.", connection->name));
        return;
    }
    if (!asked && statements.size() > MANY_STATEMENTS && (mode == run_mode_t::RUN || mode == run_mode_t::RUN_ALL) &&
        (view.bulk_runs || !split)) {
        many_prompt = {tab.id, mode, (int64_t)statements.size(), split};
        app_hooks.message_box_open(app_ui(), MANY_BOX_ID, many_box());
        return;
    }
    const std::string& database = view.database;
    if (mode == run_mode_t::EXPLAIN) {
        std::vector<std::string_view> views = views_of(statements);
        std::string refusal = zevod::explain_refusal(connection->engine, views, rules);
        if (!refusal.empty()) {
            fail_query(session, refusal);
            return;
        }
        zevod::explain_texts_t plan = zevod::explain_sql(connection->engine, views);
        const std::vector<std::string>& functions = stored_functions(connection, database);
        if (zevod::explain_runs_effects(connection->engine, views, rules, functions)) {
            if (!plan.after.empty()) plan.statements.push_back(plan.after);
            zevod::statement_run_t run = zevod::plain_statement_run(plan.statements);
            run.explain = true;
            request_statement_run(tab, database, run);
            return;
        }
        zevod::statement_run_t run = zevod::plain_statement_run(plan.statements, plan.after);
        run.explain = true;
        start_query(session, *connection, database, run, false);
        return;
    }
    // A bulk run says so with its summary; a run of statements one by one, here.
    if (mode != run_mode_t::BULK_RUN && !passed_over.empty()) show_notice(passed_over.front());
    zevod::statement_run_t run = zevod::plain_statement_run(statements);
    if (mode == run_mode_t::BULK_RUN) run.script = text;
    request_statement_run(tab, database, run);
}

void request_statement_run(tab_t& tab, std::string_view database, const zevod::statement_run_t& run, bool answered) {
    query_session_t& session = query_session(tab.id);
    connection_session_t* connection = find_connection(tab.source);
    if (!connection || !reachable(*connection, session)) return;
    if (session.running || tab_in_ending(tab.id) || run.steps.empty()) return;
    zevod::sql_rules_t rules = tab_sql_rules(&tab);
    // Production sessions are held read-only by the worker where the engine can do that, so
    // there the server refuses what the classifiers miss.
    bool server_guard =
        connection->prod && !zevod::ENGINES[connection->engine].read_only_on_sql.empty() && !connection->pooled;
    const std::vector<std::string>& functions = stored_functions(connection, database);
    bool writes = false, effects = false;
    for (const zevod::run_step_t& step : run.steps) {
        const std::string& statement = step.sql;
        // The run's own statement passes as one statement only: nothing smuggled in after it.
        if (!connection->ro && step.role == zevod::step_role_t::OWN &&
            zevod::split_sql(statement, rules, true).size() == 1)
            continue;
        if (!zevod::is_read_query(statement, rules)) writes = true;
        if (!server_guard && !effects && zevod::may_have_effects(connection->engine, statement, rules, functions))
            effects = true;
    }
    if (writes && connection->ro) {
        fail_query(session,
                   base::message("% is a read-only connection: only statements that read can run.", connection->name));
        return;
    }
    if ((writes || effects) && connection->prod && !answered) {
        production_prompt_t p;
        p.tab_id = tab.id;
        p.database.assign(database);
        if (!run.script.empty())
            p.statements.emplace_back(run.script);
        else
            p.statements = run.statements();
        p.run = run;
        p.reads_only = !writes;
        production_prompt = std::move(p);
        app_hooks.message_box_open(app_ui(), PRODUCTION_BOX_ID, production_box());
        return;
    }
    start_query(session, *connection, database, run, answered);
}

// ---- The ending record ------------------------------------------------------------------------

bool tab_in_ending(std::string_view tab_id) {
    return std::find(ending.tabs.begin(), ending.tabs.end(), tab_id) != ending.tabs.end();
}

bool ending_under_way() {
    return !ending.steps.empty() || ending.done;
}

bool ending_step_out(std::string_view tab_id) {
    for (const ending_step_t& step : ending.steps)
        if (step.tab_id == tab_id) return step.request_id != 0;
    return false;
}

// ---- Prompts ----------------------------------------------------------------------------------

connection_session_t* production_connection() {
    if (production_prompt.tab_id.empty()) return nullptr;
    tab_t* tab = open_tab_with_id(production_prompt.tab_id);
    return tab ? find_connection(tab->source) : nullptr;
}

app_box_t many_box() {
    app_box_t box;
    box.title = "Run them one by one?";
    box.cancel = "Cancel";
    if (many_prompt.split) {
        box.message =
            base::message("Run All sends the % statements one at a time and keeps every result.", many_prompt.count);
        box.detail = "Bulk Run sends the script in one go: much faster, one summary.";
        box.accept = "Bulk run";
        box.discard = "Run one by one";
    } else {
        box.message = base::message("Its GO line runs the batch % times, one at a time, and keeps every result.",
                                    many_prompt.count);
        box.accept = "Run one by one";
    }
    return box;
}

app_box_t production_box() {
    app_box_t box;
    box.title = "Write to production?";
    const production_prompt_t& p = production_prompt;
    if (const connection_session_t* c = production_connection()) {
        std::string_view engine = zevod::ENGINES[c->engine].display_name;
        if (p.refused)
            box.message = base::message(
                "% (%) refused this as a write: it changes data, by a function it calls or a lock it takes. Nothing "
                "was changed.",
                c->name, engine);
        else if (p.reads_only)
            box.message = base::message(
                "This may change data in % (%): it calls a function not known to only read, or locks rows.", c->name,
                engine);
        else
            box.message = base::message("This will change data in % (%).", c->name, engine);
    } else if (p.refused) {
        box.message = "The server refused this as a write. Nothing was changed.";
    } else if (p.reads_only) {
        box.message = "This may change data: it calls a function not known to only read, or locks rows.";
    } else {
        box.message = "This will change data.";
    }
    box.detail = "Production writes can't be undone from here.";
    box.accept = "Run on production";
    // A write that can't be undone never runs on an Enter meant for the editor: the box opens on
    // Cancel.
    box.accept_dangerous = true;
    box.cancel = "Cancel";
    return box;
}

namespace {

// The ending's states as the record holds them.
bool ending_asked() {
    return !ending.tabs.empty() && ending.steps.empty() && !ending.done && !ending.failed;
}
bool ending_abandon() {
    return ending.failed && ending.steps.empty() && !ending.done;
}
// Every ending tab's transaction failed: the box offers only a rollback.
bool ending_all_failed() {
    ending_split_t split = ending_tabs_by_transaction(ending.tabs);
    return !split.failed.empty() && split.others.empty();
}

// The link connection of the first ending tab with prepared ids, with those ids.
struct ending_prepared_t {
    std::vector<std::string> ids;
    const connection_session_t* connection = nullptr;
};
ending_prepared_t ending_prepared() {
    ending_prepared_t p;
    p.ids = ending_xids();
    if (!p.ids.empty()) p.connection = find_connection(link_connection_of(first_prepared_tab(ending.tabs)));
    return p;
}

std::string_view prepared_noun(const connection_session_t& c, size_t count) {
    const zevod::engine_info_t& e = zevod::ENGINES[c.engine];
    return count == 1 ? e.prepared_noun : e.prepared_noun_plural;
}

}  // namespace

app_box_t ending_box() {
    app_box_t box;
    box.message = ending_question(ending.tabs);
    std::string_view note;
    switch (ending.action) {
        case ending_action_t::CLOSE_TAB:
            note = "The tab's connection closes with it.";
            break;
        case ending_action_t::QUIT:
            note = "Every connection closes with Vornel.";
            break;
        case ending_action_t::DISCONNECT_TAB:
            note = "The tab's connection closes.";
            break;
        default:
            note = "The server's connections close.";
            break;
    }
    ending_prepared_t p = ending_prepared();
    if (p.connection) {
        const bool one = p.ids.size() == 1;
        std::string fate = zevod::p_xa_outlives_session(p.connection->engine, p.connection->server_version)
                               ? base::message("the server keeps %, locks and all, until % % committed or rolled back",
                                               one ? "it" : "them", one ? "it" : "they", one ? "is" : "are")
                               : base::message("closing the session rolls % back (%)", one ? "it" : "them",
                                               server_before_xa_kept(p.connection->engine));
        box.detail = base::message("% % % % prepared: %.", note, prepared_noun(*p.connection, p.ids.size()),
                                   readable_xids(p.ids), one ? "is" : "are", fate);
    } else {
        box.detail.assign(note);
    }
    box.cancel = "Cancel";
    if (ending_all_failed()) {
        box.title = "Roll back the transaction?";
        box.accept = "Roll back";
    } else {
        box.title = "Commit the transaction?";
        box.accept = "Commit";
        box.discard = "Roll back";
    }
    return box;
}

app_box_t drop_box() {
    app_box_t box;
    box.title = "Drop the connection?";
    box.message = base::message(
        "% hasn't stopped % s after Cancel: the server may still be rolling back or committing, or it or the network "
        "is down.",
        tab_names(drop_prompt.tabs), 5);
    if (drop_prompt.commit_out)
        box.detail =
            "Going on drops the connection with its COMMIT unanswered: whether the transaction committed is "
            "unknown.";
    else if (drop_prompt.statement_may_commit)
        box.detail =
            "Going on drops the connection with a statement that commits unanswered: whether the transaction "
            "committed is unknown.";
    else
        box.detail =
            "Going on drops the connection. Whether the statement it waits on ran is unknown; the server "
            "rolls back an open transaction when it finds the connection gone, unless that statement "
            "committed it.";
    for (const std::string& id : drop_prompt.tabs)
        if (const query_session_t* s = find_query_session(id)) {
            std::string left = prepared_left_text(*s, find_connection(s->link_connection_id));
            if (!left.empty()) box.detail = base::message("% %", box.detail, left);
        }
    switch (drop_prompt.action) {
        case ending_action_t::CLOSE_TAB:
        case ending_action_t::CLOSE_TAB_UNSAVED:
        case ending_action_t::SAVE_AND_CLOSE_TAB:
            box.accept = "Close anyway";
            break;
        case ending_action_t::DISCONNECT_TAB:
        case ending_action_t::NONE:
            box.accept = "Disconnect";
            break;
        case ending_action_t::QUIT:
            box.accept = "Quit anyway";
            break;
        default:
            box.accept = "Go on anyway";
            break;
    }
    // Dropping the connection can't be taken back, and may leave a COMMIT's fate unknown: the box
    // opens on Wait.
    box.accept_dangerous = true;
    box.cancel = "Wait";
    return box;
}

app_box_t abandon_box() {
    app_box_t box;
    ending_prepared_t p = ending_prepared();
    if (p.connection) {
        const zevod::engine_info_t& e = zevod::ENGINES[p.connection->engine];
        const bool one = p.ids.size() == 1;
        box.title.assign(e.leave_prepared_question);
        box.message = base::message("% % could not be ended: %", prepared_noun(*p.connection, p.ids.size()),
                                    readable_xids(p.ids), ending.failure);
        box.detail = base::message(
            "Go on without ending %1 and the server keeps %1, locks and all. Another session can end %1 later: %2 "
            "lists %1, and %3 ends each.",
            one ? "it" : "them", e.prepared_list_name, e.prepared_end_words);
    }
    switch (ending.action) {
        case ending_action_t::QUIT:
            box.accept = "Quit anyway";
            break;
        case ending_action_t::CLOSE_TAB:
        case ending_action_t::CLOSE_TAB_UNSAVED:
        case ending_action_t::SAVE_AND_CLOSE_TAB:
            box.accept = "Close anyway";
            break;
        default:
            box.accept = "Go on anyway";
            break;
    }
    box.cancel = "Cancel";
    return box;
}

namespace {

// Steps 1 to 6: the drop, the ending's end, the leave-prepared and ending answers.
void update_ending_prompts(vuzar::ui_t& ui) {
    // A question that went away by itself (its tabs were closed, the ending was cleared) closes
    // its box rather than leave it open and no longer built.
    if (!ending_asked()) app_hooks.message_box_close(ui, ENDING_BOX_ID);
    if (!ending_abandon()) app_hooks.message_box_close(ui, ABANDON_BOX_ID);
    // 1. The stuck tabs came back by themselves.
    if (drop_prompt.asking) {
        bool any_stuck = false;
        for (const std::string& id : drop_prompt.tabs)
            if (const query_session_t* s = find_query_session(id); s && tab_stuck(*s)) any_stuck = true;
        if (!any_stuck) {
            drop_prompt.asking = false;
            app_hooks.message_box_close(ui, DROP_BOX_ID);
            go_on_after_drop();
        }
    }
    // 2. The ending finished.
    if (ending.done) {
        ending.done = false;
        if (!ending.failed) {
            go_on_ending();
        } else if (ending.action == ending_action_t::NONE) {
            clear_ending();
        } else if (ending_only_xa()) {
            app_hooks.message_box_open(ui, ABANDON_BOX_ID, abandon_box());
        } else {
            vuzar::app_log("Ending failed: the action waiting for it is dropped");
            clear_ending();
        }
    }
    // 3. Drop answered.
    if (drop_prompt.asking) {
        box_answer_t answer = app_hooks.message_box_answer(ui, DROP_BOX_ID);
        if (answer != box_answer_t::NONE) drop_prompt.asking = false;
        if (answer == box_answer_t::ACCEPT) {
            const std::vector<std::string> tabs = drop_prompt.tabs;
            for (const std::string& id : tabs)
                if (query_session_t* s = find_query_session(id); s && tab_stuck(*s)) {
                    drop_tab_link(*s);
                    leave_ending(id);
                }
            if (!ending.steps.empty()) {
                std::string text = base::message(
                    "Waiting for the transaction in % to end. If it doesn't, Cancel it there.", tab_names(ending.tabs));
                show_notification(text, false, 0);
            }
            go_on_after_drop();
        }
    }
    // 4. A drop's action waited for the ending.
    if (drop_prompt.go_on_later && !ending_under_way() && !ending_abandon()) {
        drop_prompt.go_on_later = false;
        go_on(drop_prompt.action, drop_prompt.tab, find_connection(drop_prompt.connection));
    }
    // 5. Leave-prepared answered.
    if (ending_abandon()) {
        box_answer_t answer = app_hooks.message_box_answer(ui, ABANDON_BOX_ID);
        if (answer == box_answer_t::ACCEPT) {
            for (const std::string& id : ending.tabs)
                if (query_session_t* s = find_query_session(id); s && !s->xa_prepared.empty()) stop_tab_link(*s);
            go_on_ending();
        } else if (answer != box_answer_t::NONE) {
            clear_ending();
        }
    }
    // 6. The ending question answered.
    if (ending_asked()) {
        box_answer_t answer = app_hooks.message_box_answer(ui, ENDING_BOX_ID);
        if (answer == box_answer_t::CANCEL)
            clear_ending();
        else if (answer == box_answer_t::ACCEPT)
            send_ending(!ending_all_failed());
        else if (answer == box_answer_t::DISCARD)
            send_ending(false);
    }
}

}  // namespace

void update_query_prompts(vuzar::ui_t& ui) {
    update_ending_prompts(ui);
    if (!many_prompt.tab_id.empty()) {
        box_answer_t answer = app_hooks.message_box_answer(ui, MANY_BOX_ID);
        if (answer != box_answer_t::NONE) {
            many_prompt_t p = std::move(many_prompt);
            many_prompt = {};
            if (tab_t* tab = open_tab_with_id(p.tab_id)) {
                if (answer == box_answer_t::ACCEPT && p.split)
                    request_query_run(*tab, run_mode_t::BULK_RUN, false);
                else if (answer == box_answer_t::ACCEPT || answer == box_answer_t::DISCARD)
                    request_query_run(*tab, p.mode, true);
            }
        }
    }
    if (!production_prompt.tab_id.empty()) {
        box_answer_t answer = app_hooks.message_box_answer(ui, PRODUCTION_BOX_ID);
        if (answer != box_answer_t::NONE) {
            connection_session_t* connection = production_connection();
            production_prompt_t p = std::move(production_prompt);
            production_prompt = {};
            if (answer == box_answer_t::ACCEPT && connection && p.schema_plan) {
                if (tab_t* tab = open_tab_with_id(p.tab_id)) schema_plan_answered(*tab, p.statements);
            } else if (answer == box_answer_t::ACCEPT && connection) {
                start_query(query_session(p.tab_id), *connection, p.database, p.run, true);
            }
        }
    }
}

void build_query_prompts(vuzar::ui_t& ui) {
    if (ending_asked()) app_hooks.message_box(ui, ENDING_BOX_ID, ending_box());
    if (drop_prompt.asking) app_hooks.message_box(ui, DROP_BOX_ID, drop_box());
    if (ending_abandon()) app_hooks.message_box(ui, ABANDON_BOX_ID, abandon_box());
    if (!many_prompt.tab_id.empty()) app_hooks.message_box(ui, MANY_BOX_ID, many_box());
    if (!production_prompt.tab_id.empty()) app_hooks.message_box(ui, PRODUCTION_BOX_ID, production_box());
}

// ---- Seams ------------------------------------------------------------------------------------

void use_query_actions() {
    command_hooks.request_query_run = [](tab_t& tab, int64_t mode, bool flag) {
        request_query_run(tab, (run_mode_t)mode, flag);
    };
    command_hooks.cancel_command = cancel_command;
    command_hooks.end_tab_transaction = end_tab_transaction;
    command_hooks.ask_before_ending = [](int64_t action, const std::vector<std::string>& tab_ids,
                                         std::string_view resume) {
        return ask_before_ending(static_cast<ending_action_t>(action), tab_ids, resume);
    };
    command_hooks.held_by_ending_question = [](std::string_view tab_id) { return tab_in_ending(tab_id); };
    app_hooks.ask_before_ending = [](vuzar::ui_t&, const std::vector<query_session_t*>& tabs) {
        std::vector<std::string> ids;
        for (const query_session_t* s : tabs) ids.push_back(s->tab_id);
        return ask_before_ending(ending_action_t::QUIT, ids, {});
    };
    use_close_tab_prompt();
    query_pane_hooks.take_ending_reply = take_ending_reply;
    query_pane_hooks.cancel_ending_step = cancel_ending_step;
    query_pane_hooks.leave_ending = leave_ending;
    query_pane_hooks.ask_production_refused = ask_production_refused;
    query_pane_hooks.ending_commits = [](std::string_view tab_id) {
        for (const ending_step_t& step : ending.steps)
            if (step.tab_id == tab_id) return step.commits;
        return false;
    };
    query_pane_hooks.ending_under_way = [](std::string_view tab_id) { return tab_in_ending(tab_id); };
    query_pane_hooks.ending_step_out = [](std::string_view tab_id) { return ending_step_out(tab_id); };
}

}  // namespace vornel
