// Availability rules of the command table; see command_rules.h. Each rule tests its conditions
// in order and the first that decides ends it. Reasons that name a tab are formatted into one
// per-thread buffer, so a rule allocates nothing once the buffer has grown.
#include "app/command_rules.h"

#include "app/commands.h"
#include "app/connection_store.h"
#include "app/definitions.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/module.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

namespace vornel {

command_hooks_t command_hooks;

namespace {

constexpr std::string_view NO_OPEN_TABS = "No open tabs";
constexpr std::string_view OPEN_QUERY_TAB = "Open a query tab first";
constexpr std::string_view WAITING_FOR_ENDING = "Waiting for the transaction to end";
constexpr std::string_view CONNECTING = "Connecting…";
constexpr std::string_view NOT_CONNECTED = "Not connected";
constexpr std::string_view LOADING = "Loading…";

constexpr rule_answer_t allow() {
    return {true, {}};
}
constexpr rule_answer_t refuse(std::string_view reason) {
    return {false, reason};
}

std::string& reason_buffer() {
    thread_local std::string buffer;
    return buffer;
}

// The running refusal of a tab, in the reason buffer.
rule_answer_t refuse_running(const tab_t& tab) {
    std::string& b = reason_buffer();
    b.assign("A query is running in ");
    b += tab.name;
    b += ": cancel it, or wait for it, first";
    return refuse(b);
}

bool is_kind(const tab_t* tab, tab_kind_t kind) {
    return tab && tab->document.kind == kind;
}

bool held_by_question(const tab_t& tab) {
    return command_hooks.held_by_ending_question && command_hooks.held_by_ending_question(tab.id);
}

schema_view_t view_of(tab_t& tab) {
    return command_hooks.schema_view ? command_hooks.schema_view(tab) : schema_view_t::DIAGRAM;
}

bool ending_under_way(std::string_view tab_id) {
    return (query_pane_hooks.ending_step_out && query_pane_hooks.ending_step_out(tab_id)) ||
           (query_pane_hooks.ending_under_way && query_pane_hooks.ending_under_way(tab_id));
}

rule_answer_t run_rule(bool bulk) {
    tab_t* tab = current_tab();
    if (!tab) return refuse(OPEN_QUERY_TAB);
    // Only a query tab's pane offers a run and a bulk run.
    if (!is_kind(tab, tab_kind_t::QUERY)) return refuse(OPEN_QUERY_TAB);
    (void)bulk;
    if (query_running(tab->id)) return refuse_running(*tab);
    if (held_by_question(*tab)) return refuse(WAITING_FOR_ENDING);
    return allow();
}

rule_answer_t history_rule(int64_t step, std::string_view default_reason) {
    tab_t* tab = current_tab();
    if (!tab) return refuse(default_reason);
    switch (tab->document.kind) {
        case tab_kind_t::SCHEMA: {
            if (!command_hooks.can_change_schema_step) return refuse(default_reason);
            rule_answer_t a = command_hooks.can_change_schema_step(*tab, step);
            if (!a.allowed && a.reason.empty()) a.reason = default_reason;
            return a;
        }
        case tab_kind_t::QUERY: {
            const editor_t* e = find_editor(command_editor_id_view(*tab));
            if (e && step < 0 && e->undo_index > 0) return allow();
            if (e && step > 0 && e->undo_index < (int64_t)e->undo.size()) return allow();
            return refuse(default_reason);
        }
        case tab_kind_t::DEFINITION:
            break;
    }
    return refuse(default_reason);
}

rule_answer_t definition_rule(tab_kind_t allowed_kind) {
    tab_t* tab = current_tab();
    if (!is_kind(tab, allowed_kind)) return refuse("Show a table's definition first");
    if (!tab->document.baseline.empty()) return allow();
    if (definition_pending(tab->id)) return refuse(LOADING);
    return refuse("Could not load the definition");
}

rule_answer_t end_rule(bool commit) {
    tab_t* tab = current_tab();
    if (!tab) return refuse("No open transaction");
    transaction_state_t state = tab_transaction(tab->id);
    if (state == transaction_state_t::NONE) return refuse("No open transaction");
    if (ending_under_way(tab->id)) return refuse(WAITING_FOR_ENDING);
    if (tab_busy(tab->id)) {
        if (query_running(tab->id)) return refuse_running(*tab);
        return refuse("A row edit hasn't come back");
    }
    if (commit && state == transaction_state_t::FAILED)
        return refuse("The transaction failed: only a rollback ends it");
    return allow();
}

}  // namespace

std::string query_running_text(std::string_view tab_name) {
    return base::message("A query is running in %: cancel it, or wait for it, first", tab_name);
}

std::string row_edit_out_text(std::string_view tab_name) {
    return base::message("A row edit% hasn't come back",
                         tab_name.empty() ? std::string() : base::message(" in %", tab_name));
}

rule_answer_t any_tab(vuzar::ui_t*) {
    return current_tab() ? allow() : refuse(NO_OPEN_TABS);
}

rule_answer_t can_save(vuzar::ui_t*) {
    return is_kind(current_tab(), tab_kind_t::QUERY) ? allow() : refuse(OPEN_QUERY_TAB);
}

rule_answer_t can_find(vuzar::ui_t*) {
    tab_t* tab = current_tab();
    if (!tab) return refuse(NO_OPEN_TABS);
    if (tab->document.kind != tab_kind_t::SCHEMA) return allow();
    if (view_of(*tab) != schema_view_t::DIAGRAM) return allow();
    return refuse(tab->new_database ? "Switch to Create first" : "Switch to Create or Alter first");
}

rule_answer_t can_run(vuzar::ui_t*) {
    return run_rule(false);
}

rule_answer_t can_bulk_run(vuzar::ui_t*) {
    return run_rule(true);
}

rule_answer_t can_undo(vuzar::ui_t*) {
    return history_rule(-1, "Nothing to undo");
}

rule_answer_t can_redo(vuzar::ui_t*) {
    return history_rule(+1, "Nothing to redo");
}

rule_answer_t can_cancel(vuzar::ui_t*) {
    tab_t* tab = current_tab();
    return tab && tab_busy(tab->id) ? allow() : refuse("Nothing to cancel");
}

rule_answer_t can_disconnect(vuzar::ui_t*) {
    tab_t* tab = current_tab();
    if (!tab) return refuse(NOT_CONNECTED);
    if (tab_connecting(tab->id)) return refuse(CONNECTING);
    if (tab_link(tab->id) == tab_link_t::OPEN) return query_running(tab->id) ? refuse_running(*tab) : allow();
    return refuse(NOT_CONNECTED);
}

rule_answer_t can_export_definition(vuzar::ui_t*) {
    return definition_rule(tab_kind_t::DEFINITION);
}

rule_answer_t can_query_definition(vuzar::ui_t*) {
    return definition_rule(tab_kind_t::DEFINITION);
}

rule_answer_t can_refresh(vuzar::ui_t*) {
    tab_t* tab = current_tab();
    if (!tab || tab->document.kind == tab_kind_t::QUERY) return refuse("Nothing to refresh");
    if (tab->document.kind == tab_kind_t::SCHEMA && tab->new_database) return refuse("Create the database first");
    if (document_refreshing(*tab)) return refuse(LOADING);
    const connection_session_t* c =
        find_connection(tab->document.kind == tab_kind_t::DEFINITION ? tab->document.origin_source : tab->source);
    if (!c) return refuse(NOT_CONNECTED);
    if (c->state == connection_state_t::CONNECTED) return allow();
    return refuse(c->state == connection_state_t::CONNECTING ? CONNECTING : NOT_CONNECTED);
}

rule_answer_t can_format(vuzar::ui_t*) {
    return is_kind(current_tab(), tab_kind_t::QUERY) ? allow() : refuse(OPEN_QUERY_TAB);
}

rule_answer_t zoom_in_answer(float z, float least_width, float least_height, int32_t largest_width,
                             int32_t largest_height) {
    constexpr std::string_view LARGEST = "Already at the largest size";
    if (z >= 2.0f) return refuse(LARGEST);
    float next = vuzar::ui_zoom_step_target(z, true);
    if (vuzar::ui_zoom_fits(least_width, least_height, largest_width, largest_height, next / z)) return allow();
    return refuse(LARGEST);
}

rule_answer_t can_zoom_in(vuzar::ui_t* ui) {
    const vuzar::window_state_t& window = vuzar::platform_window();
    return zoom_in_answer(vuzar::ui_zoom(), ui ? ui->least_width : 0, ui ? ui->least_height : 0, window.largest_width,
                          window.largest_height);
}

rule_answer_t can_zoom_out(vuzar::ui_t*) {
    return vuzar::ui_zoom() > 0.5f ? allow() : refuse("Already at the smallest size");
}

rule_answer_t can_reset_zoom(vuzar::ui_t*) {
    return vuzar::ui_zoom() != 1.0f ? allow() : refuse("Already at actual size");
}

rule_answer_t can_edit_sql(vuzar::ui_t* ui) {
    tab_t* tab = current_tab();
    if (!tab) return refuse(OPEN_QUERY_TAB);
    if (tab->document.kind == tab_kind_t::DEFINITION) return refuse("Read-only definition");
    if (tab->document.kind == tab_kind_t::SCHEMA) {
        schema_view_t view = view_of(*tab);
        if (view == schema_view_t::DIAGRAM)
            return refuse(tab->new_database ? "Switch to Create first" : "Switch to Alter first");
        if (view == schema_view_t::CREATE && !tab->new_database) return refuse("Switch to Alter first");
        if (!command_hooks.schema_sql_editable || !command_hooks.schema_sql_editable(*tab))
            return refuse(tab->seeded ? "Applying…" : LOADING);
        switch (tab_engine_state(tab)) {
            case tab_engine_state_t::LOCKED:
                return refuse("Connections are locked");
            case tab_engine_state_t::NONE:
                return refuse("Pick the server under Create on… first");
            case tab_engine_state_t::KNOWN:
                break;
        }
    }
    std::string_view focused = ui ? focused_editor(*ui) : std::string_view();
    if (!focused.empty() && focused == command_editor_id_view(*tab)) return allow();
    return refuse("Click in the SQL first");
}

rule_answer_t can_connect(vuzar::ui_t*) {
    tab_t* tab = current_tab();
    // Only a query tab's pane offers a connection choice.
    if (!is_kind(tab, tab_kind_t::QUERY)) return refuse(OPEN_QUERY_TAB);
    if (!find_connection(tab->source)) return refuse("No connection is picked for this tab");
    if (held_by_question(*tab)) return refuse(WAITING_FOR_ENDING);
    query_session_t& session = query_session(tab->id);
    if (session.link == tab_link_t::OPEN) return refuse("Already connected");
    if (tab_connecting(tab->id)) return refuse(CONNECTING);
    if (session.running) return refuse_running(*tab);
    return allow();
}

rule_answer_t can_commit(vuzar::ui_t*) {
    return end_rule(true);
}

rule_answer_t can_roll_back(vuzar::ui_t*) {
    return end_rule(false);
}

rule_answer_t can_new_query(vuzar::ui_t*) {
    if (!connection_sessions.empty() || (vault_exists && !connections_loaded)) return allow();
    return refuse("No connections yet");
}

rule_answer_t can_set_master_password(vuzar::ui_t*) {
    return connections_loaded ? allow() : refuse("Connections are locked");
}

rule_answer_t can_reopen(vuzar::ui_t*) {
    return closed_tabs.empty() ? refuse("Nothing to reopen") : allow();
}

}  // namespace vornel
