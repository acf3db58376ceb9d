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
#include "panes/shared/query_pane.h"
#include "vuzar/app/app_log.h"
#include "zevod/dialect_explain.h"
#include "zevod/dialect_transactions.h"
#include "zevod/sql_classify.h"
#include "zevod/sql_stream.h"

namespace vornel {

many_prompt_t many_prompt;
production_prompt_t production_prompt;
drop_prompt_t drop_prompt;
ending_t ending;

namespace {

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
    if (split) {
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
            request_statement_run(tab, database, plan.statements, false, false, {}, true);
            return;
        }
        start_query(session, *connection, database, plan.statements, false, false, plan.after, false, true);
        return;
    }
    request_statement_run(tab, database, statements, false, mode == run_mode_t::BULK_RUN, text, false);
}

void request_statement_run(tab_t& tab, std::string_view database, const std::vector<std::string>& statements,
                           bool create_database_first, bool bulk_run, std::string_view bulk_text, bool explain_run) {
    query_session_t& session = query_session(tab.id);
    connection_session_t* connection = find_connection(tab.source);
    if (!connection || !reachable(*connection, session)) return;
    if (session.running || tab_in_ending(tab.id) || statements.empty()) return;
    zevod::sql_rules_t rules = tab_sql_rules(&tab);
    // Production sessions are held read-only by the worker where the engine can do that, so
    // there the server refuses what the classifiers miss.
    bool server_guard =
        connection->prod && !zevod::ENGINES[connection->engine].read_only_on_sql.empty() && !connection->pooled;
    const std::vector<std::string>& functions = stored_functions(connection, database);
    bool writes = false, effects = false;
    for (const std::string& statement : statements) {
        if (!zevod::is_read_query(statement, rules)) writes = true;
        if (!server_guard && !effects && zevod::may_have_effects(connection->engine, statement, rules, functions))
            effects = true;
    }
    if (writes && connection->ro) {
        fail_query(session,
                   base::message("% is a read-only connection: only statements that read can run.", connection->name));
        return;
    }
    if ((writes || effects) && connection->prod) {
        production_prompt_t p;
        p.tab_id = tab.id;
        p.database.assign(database);
        if (bulk_run)
            p.statements.emplace_back(bulk_text);
        else
            p.statements = statements;
        p.create_database_first = create_database_first;
        p.bulk_run = bulk_run;
        p.explain_run = explain_run;
        p.reads_only = !writes;
        production_prompt = std::move(p);
        app_hooks.message_box_open(app_ui(), PRODUCTION_BOX_ID, production_box());
        return;
    }
    if (bulk_run)
        start_query(session, *connection, database, {std::string(bulk_text)}, false, true, {}, false, false);
    else
        start_query(session, *connection, database, statements, create_database_first, false, {}, false, explain_run);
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
    box.cancel = "Cancel";
    return box;
}

void update_query_prompts(vuzar::ui_t& ui) {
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
            if (answer == box_answer_t::ACCEPT && connection)
                start_query(query_session(p.tab_id), *connection, p.database, p.statements, p.create_database_first,
                            p.bulk_run, {}, true, p.explain_run);
        }
    }
}

void build_query_prompts(vuzar::ui_t& ui) {
    if (!many_prompt.tab_id.empty()) app_hooks.message_box(ui, MANY_BOX_ID, many_box());
    if (!production_prompt.tab_id.empty()) app_hooks.message_box(ui, PRODUCTION_BOX_ID, production_box());
}

// ---- Seams ------------------------------------------------------------------------------------

void use_query_actions() {
    command_hooks.request_query_run = [](tab_t& tab, int64_t mode, bool flag) {
        request_query_run(tab, (run_mode_t)mode, flag);
    };
    command_hooks.cancel_command = [](tab_t& tab) { cancel_query(tab.id); };
    // Until the close-tab prompt and transaction endings exist, only a tab that loses nothing
    // closes.
    command_hooks.request_close_tab = [](int64_t index) {
        if (index < 0 || index >= (int64_t)open_tabs.size()) return;
        tab_t& tab = open_tabs[(size_t)index];
        if (tab_transaction(tab.id) != zevod::transaction_state_t::NONE || tab_has_changes(tab)) {
            vuzar::app_log("Close refused: % holds a transaction or unsaved text", tab.name);
            show_notice(base::message("% holds a transaction or unsaved text, so it stays open.", tab.name));
            return;
        }
        close_tab(index);
    };
    query_pane_hooks.ending_under_way = [](std::string_view tab_id) { return tab_in_ending(tab_id); };
    query_pane_hooks.ending_step_out = [](std::string_view tab_id) { return ending_step_out(tab_id); };
}

}  // namespace vornel
