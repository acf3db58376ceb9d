// The command table and the run operations that decide something themselves; see commands.h.
//
// Index:
//   Runs ............. one small operation per command that only hands its subject on
//   The table ........ every command in registration order
//   Registration ..... register_commands
//   Handlers ......... current_connection and the runs with logic of their own
#include "app/commands.h"

#include "app/command_rules.h"
#include "app/definitions.h"
#include "app/document.h"
#include "app/history.h"
#include "app/problems.h"
#include "app/queries.h"
#include "app/query_files.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/completion.h"
#include "editor/input.h"
#include "editor/module.h"
#include "vuzar/app/app_log.h"
#include "vuzar/input/key_table.h"
#include "vuzar/input/menus.h"
#include "vuzar/platform/platform.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "zevod/sql_format.h"

namespace vornel {

namespace {

using vuzar::command_args_t;

//============================================================================================
// Runs
//============================================================================================

// Calls a hook with the active tab when both exist.
template <typename F, typename... A>
void on_active_tab(const F& hook, A... args) {
    tab_t* tab = current_tab();
    if (tab && hook) hook(*tab, args...);
}

void run_about(const command_args_t& a) {
    if (command_hooks.app_about_open) command_hooks.app_about_open(*a.ui);
}
void run_settings(const command_args_t& a) {
    if (command_hooks.settings_dialog_open) command_hooks.settings_dialog_open(*a.ui);
}
void run_quit(const command_args_t& a) {
    a.ui->close_requested = true;
}
void run_new_query(const command_args_t&) {
    auto [source, database] = current_connection();
    new_query_tab(source, database, "");
}
void run_new_database(const command_args_t&) {
    new_database_tab(current_connection().first);
}
void run_goto_table(const command_args_t&) {
    if (command_hooks.open_table_picker) command_hooks.open_table_picker();
}
void run_open(const command_args_t&) {
    open_file_dialog();
}
void run_save(const command_args_t&) {
    if (tab_t* tab = current_tab()) save_tab_file(*tab);
}
void run_save_as(const command_args_t&) {
    if (tab_t* tab = current_tab()) save_tab_as(*tab);
}
void run_close_tab(const command_args_t&) {
    if (current_tab() && command_hooks.request_close_tab) command_hooks.request_close_tab(active_tab);
}
void run_reopen(const command_args_t&) {
    reopen_closed_tab();
}
void run_recent(const command_args_t& a) {
    if (a.data < 0 || a.data >= (int64_t)settings.recent.size()) return;
    // A copy: opening the file moves it to the front of the list.
    std::string path = settings.recent[(size_t)a.data];
    open_file_path(path);
}
void run_add_connection(const command_args_t&) {
    if (command_hooks.open_add_connection) command_hooks.open_add_connection();
}
void run_master_password(const command_args_t& a) {
    if (app_hooks.open_master_password) app_hooks.open_master_password(*a.ui);
}
void run_save_copy(const command_args_t&) {
    if (tab_t* tab = current_tab()) save_definition_copy(*tab);
}
void run_refresh(const command_args_t&) {
    refresh_document_command();
}
void run_open_query(const command_args_t&) {
    open_definition_as_query();
}
void run_undo(const command_args_t&) {
    edit_history_command(-1);
}
void run_redo(const command_args_t&) {
    edit_history_command(+1);
}
void run_comment(const command_args_t& a) {
    std::string_view id = focused_editor(*a.ui);
    if (!id.empty()) toggle_editor_comments(std::string(id));
}
void run_duplicate(const command_args_t& a) {
    std::string_view id = focused_editor(*a.ui);
    if (!id.empty()) duplicate_editor_lines(std::string(id));
}
void run_complete(const command_args_t& a) {
    complete_command(*a.ui);
}
void run_find(const command_args_t&) {
    if (command_hooks.open_find) command_hooks.open_find(current_tab());
}
void run_find_next(const command_args_t&) {
    find_next_command(+1);
}
void run_find_previous(const command_args_t&) {
    find_next_command(-1);
}
template <int64_t MODE>
void run_query(const command_args_t&) {
    on_active_tab(command_hooks.request_query_run, MODE, false);
}
void run_cancel(const command_args_t&) {
    on_active_tab(command_hooks.cancel_command);
}
void run_connect(const command_args_t&) {
    connect_tab_command();
}
void run_disconnect(const command_args_t&) {
    disconnect_tab_command();
}
template <bool COMMIT>
void run_end_transaction(const command_args_t&) {
    on_active_tab(command_hooks.end_tab_transaction, COMMIT);
}
void run_history(const command_args_t&) {
    open_query_history();
}
void run_format(const command_args_t&) {
    format_tab();
}
void run_pane(const command_args_t&) {
    settings.pane = !settings.pane;
}
void run_command_line(const command_args_t& a) {
    if (command_hooks.command_line_open) command_hooks.command_line_open(*a.ui);
}
void run_next_tab(const command_args_t&) {
    int64_t count = (int64_t)open_tabs.size();
    if (current_tab()) active_tab = (active_tab + 1) % count;
}
void run_previous_tab(const command_args_t&) {
    int64_t count = (int64_t)open_tabs.size();
    if (current_tab()) active_tab = (active_tab + count - 1) % count;
}
void run_tab_number(const command_args_t& a) {
    int64_t count = (int64_t)open_tabs.size();
    if (count == 0) return;
    active_tab = (a.data == 9 || a.data > count) ? count - 1 : a.data - 1;
}
void run_zoom_in(const command_args_t& a) {
    vuzar::ui_zoom_step(*a.ui, true);
}
void run_zoom_out(const command_args_t& a) {
    vuzar::ui_zoom_step(*a.ui, false);
}
void run_zoom_reset(const command_args_t&) {
    vuzar::set_ui_zoom(1.0f);
}
void run_copy_log(const command_args_t&) {
    vuzar::log_copy_toast_t toast = vuzar::app_log_copy({}, vuzar::clipboard_set);
    if (!toast.text.empty()) show_notification(toast.text, toast.flagged, 0);
}

bool link_lost(const command_args_t&) {
    tab_t* tab = current_tab();
    return tab && tab_link(tab->id) == tab_link_t::LOST;
}
bool link_not_lost(const command_args_t& a) {
    return !link_lost(a);
}
bool recent_listed(const command_args_t& a) {
    return a.data >= 0 && a.data < (int64_t)settings.recent.size();
}
bool pane_on(const command_args_t&) {
    return settings.pane;
}
bool log_has_file(const command_args_t&) {
    return !vuzar::app_log_path().empty();
}

//============================================================================================
// The table
//============================================================================================

// One row of the table. A family registers `family` commands named "%/%" from the name and a
// number starting at `first`, each with that number as its data.
struct command_row_t {
    std::string_view name, label, menu, keys, icon;
    command_rule_pair_t rule;
    vuzar::command_run_t run;
    std::string_view alias = {};
    bool divider = false;
    bool app_menu = false;
    bool everywhere = false;
    bool repeats = false;
    vuzar::command_rule_t shown = nullptr;
    vuzar::command_rule_t checked = nullptr;
    int64_t family = 0;
    int64_t first = 0;
};

constexpr command_rule_pair_t ALWAYS{};
constexpr std::string_view FILE_MENU = "&File", EDIT = "&Edit", QUERY = "&Query", VIEW = "&View", HELP = "&Help";
constexpr std::string_view BAR_MENUS[] = {FILE_MENU, EDIT, QUERY, VIEW, HELP};

// clang-format off
//  name                    label                           menu       keys                             icon                 rule                                     run
const command_row_t COMMANDS[] = {
    {"app.about",           "&About %",                     HELP,      "",                              "",                  ALWAYS,                                  run_about, {}, false, true},
    {"app.settings",        "Settings…",                    "",        "cmd ,",                         "settings",          ALWAYS,                                  run_settings, {}, false, true},
    {"app.quit",            "Quit %",                       "",        "cmd Q",                         "quit",              ALWAYS,                                  run_quit, {}, false, true, true},
    {"file.new-query",      "&New Query",                   FILE_MENU, "cmd T",                         "new-document",      command_rule<can_new_query>(),           run_new_query},
    {"file.new-database",   "New &Schema…",                 FILE_MENU, "",                              "new-schema",        ALWAYS,                                  run_new_database},
    {"file.goto-table",     "&Go to Table…",                FILE_MENU, "cmd P",                         "search",            ALWAYS,                                  run_goto_table},
    {"source.add",          "Ne&w Connection…",             FILE_MENU, "",                              "add-connection",    ALWAYS,                                  run_add_connection},
    {"source.master",       "&Master Password…",            FILE_MENU, "",                              "lock",              command_rule<can_set_master_password>(), run_master_password},
    {"file.open",           "&Open…",                       FILE_MENU, "cmd O",                         "open",              ALWAYS,                                  run_open, {}, true},
    {"file.save",           "&Save",                        FILE_MENU, "cmd S",                         "save",              command_rule<can_save>(),                run_save, "w"},
    {"file.save-as",        "Save &As…",                    FILE_MENU, "shift cmd S",                   "save-as",           command_rule<can_save>(),                run_save_as},
    {"document.save-copy",  "Save a &Copy…",                FILE_MENU, "",                              "export",            command_rule<can_export_definition>(),   run_save_copy},
    {"document.refresh",    "&Refresh",                     VIEW,      "",                              "refresh",           command_rule<can_refresh>(),             run_refresh},
    {"document.open-query", "Open as &Query",               QUERY,     "",                              "tab-sql",           command_rule<can_query_definition>(),    run_open_query},
    {"file.close-tab",      "&Close Tab",                   FILE_MENU, "cmd W",                         "close",             command_rule<any_tab>(),                 run_close_tab, "q", true},
    {"file.reopen-tab",     "&Reopen Closed Tab",           FILE_MENU, "shift cmd T",                   "reopen",            command_rule<can_reopen>(),              run_reopen},
    {"file.recent",         "",                             "",        "",                              "tab-sql",           ALWAYS,                                  run_recent, {}, false, false, false, false, recent_listed, nullptr, 10, 0},
    {"edit.undo",           "&Undo",                        EDIT,      "cmd Z",                         "undo",              command_rule<can_undo>(),                run_undo},
    {"edit.redo",           "&Redo",                        EDIT,      "shift cmd Z",                   "redo",              command_rule<can_redo>(),                run_redo},
    {"edit.comment",        "Toggle &Comment",              EDIT,      "cmd /",                         "code-comment",      command_rule<can_edit_sql>(),            run_comment, {}, true},
    {"edit.duplicate-lines","&Duplicate Lines",             EDIT,      "shift cmd D",                   "duplicate",         command_rule<can_edit_sql>(),            run_duplicate},
    {"edit.complete",       "Complete",                     EDIT,      "ctrl Space",                    "autocomplete",      command_rule<can_edit_sql>(),            run_complete},
    {"edit.find",           "&Find…",                       EDIT,      "cmd F",                         "search",            command_rule<can_find>(),                run_find, {}, true},
    {"edit.find-next",      "Find &Next",                   EDIT,      "cmd G",                         "arrow-down",        command_rule<can_find>(),                run_find_next},
    {"edit.find-previous",  "Find &Previous",               EDIT,      "shift cmd G",                   "arrow-up",          command_rule<can_find>(),                run_find_previous},
    {"query.run",           "&Run Statement",               QUERY,     "cmd Enter",                     "play",              command_rule<can_run>(),                 run_query<0>},
    {"query.run-all",       "Run &All",                     QUERY,     "shift cmd Enter",               "run-all",           command_rule<can_run>(),                 run_query<1>},
    {"query.bulk-run",      "&Bulk Run",                    QUERY,     "alt cmd Enter",                 "bulk-run",          command_rule<can_bulk_run>(),            run_query<3>},
    {"query.cancel",        "&Cancel",                      QUERY,     "cmd .",                         "stop",              command_rule<can_cancel>(),              run_cancel},
    {"query.row-cancel",    "Cancel",                       "",        "cmd .",                         "",                  command_rule<can_cancel>(),              run_cancel, {}, false, false, true},
    {"query.connect",       "Co&nnect Tab",                 QUERY,     "",                              "connect",           command_rule<can_connect>(),             run_connect, {}, false, false, false, false, link_not_lost},
    {"query.reconnect",     "Reco&nnect Tab",               QUERY,     "",                              "connect",           command_rule<can_connect>(),             run_connect, {}, false, false, false, false, link_lost},
    {"query.disconnect",    "&Disconnect Tab",              QUERY,     "",                              "disconnect",        command_rule<can_disconnect>(),          run_disconnect},
    {"query.commit",        "Co&mmit",                      QUERY,     "",                              "check",             command_rule<can_commit>(),              run_end_transaction<true>},
    {"query.rollback",      "R&oll Back",                   QUERY,     "",                              "revert",            command_rule<can_roll_back>(),           run_end_transaction<false>},
    {"query.explain",       "&Explain",                     QUERY,     "cmd E",                         "explain",           command_rule<can_run>(),                 run_query<2>},
    {"query.history",       "&History…",                    QUERY,     "cmd Y",                         "history",           ALWAYS,                                  run_history},
    {"query.format",        "&Format SQL",                  QUERY,     "shift alt cmd F",               "align-left",        command_rule<can_format>(),              run_format, {}, true},
    {"view.pane",           "&Data Sources",                VIEW,      "cmd B",                         "pane-toggle-right", ALWAYS,                                  run_pane, {}, false, false, false, false, nullptr, pane_on},
    {"view.command-line",   "&Command Line…",               VIEW,      ": or ; or shift cmd P",         "command-line",      ALWAYS,                                  run_command_line},
    {"view.next-tab",       "&Next Tab",                    VIEW,      "shift cmd ] or ctrl Tab",       "chevron",           command_rule<any_tab>(),                 run_next_tab, {}, true},
    {"view.previous-tab",   "&Previous Tab",                VIEW,      "shift cmd [ or shift ctrl Tab", "chevron-back",      command_rule<any_tab>(),                 run_previous_tab},
    {"view.tab",            "Tab %",                        "",        "cmd %",                         "",                  command_rule<any_tab>(),                 run_tab_number, {}, false, false, false, false, nullptr, nullptr, 9, 1},
    {"view.zoom-in",        "Zoom &In",                     VIEW,      "cmd +",                         "add",               command_rule<can_zoom_in>(),             run_zoom_in, {}, true, false, false, true},
    {"view.zoom-out",       "Zoom &Out",                    VIEW,      "cmd -",                         "minus",             command_rule<can_zoom_out>(),            run_zoom_out, {}, false, false, false, true},
    {"view.zoom-reset",     "&Actual Size",                 VIEW,      "cmd 0",                         "zoom-reset",        command_rule<can_reset_zoom>(),          run_zoom_reset},
    {"help.copy-log",       "&Copy Log for a Problem Report", HELP,    "",                              "copy",              ALWAYS,                                  run_copy_log, {}, false, false, false, false, log_has_file},
};
// clang-format on

constexpr std::string_view PRODUCT = "Vornel";

void register_row(vuzar::ui_t& ui, const command_row_t& row, std::string_view name, std::string_view label,
                  std::string_view keys, int64_t data) {
    vuzar::command_config_t c;
    c.name = name;
    c.label = label;
    c.menus = row.menu;
    c.keys = keys;
    c.alias = row.alias;
    c.icon = row.icon;
    c.divider = row.divider;
    c.app_menu = row.app_menu;
    c.everywhere = row.everywhere;
    c.repeats = row.repeats;
    c.enabled = row.rule.enabled;
    c.reason = row.rule.reason;
    c.shown = row.shown;
    c.checked = row.checked;
    c.run = row.run;
    c.data = data;
    // The row dialog's keys: "cmd ." cancels while that dialog holds the keyboard.
    if (row.name == "query.row-cancel") c.owner = vuzar::p_id(RESULT_ROW_DIALOG_ID);
    vuzar::command(ui, c);
}

}  // namespace

//============================================================================================
// Registration
//============================================================================================

void register_commands(vuzar::ui_t& ui) {
    for (std::string_view menu : BAR_MENUS) {
        vuzar::menu_config_t m;
        m.path = menu;
        m.bar = true;
        vuzar::command_menu(ui, m);
    }
    for (const command_row_t& row : COMMANDS) {
        if (row.family == 0) {
            bool named = row.label.find('%') != std::string_view::npos;
            register_row(ui, row, row.name, named ? base::message(row.label, PRODUCT) : std::string(row.label),
                         row.keys, 0);
            continue;
        }
        for (int64_t n = row.first; n < row.first + row.family; n++) {
            bool numbered = row.label.find('%') != std::string_view::npos;
            register_row(ui, row, base::message("%/%", row.name, n),
                         numbered ? base::message(row.label, n) : std::string(row.label),
                         row.keys.empty() ? std::string() : base::message(row.keys, n), n);
        }
    }
    if (command_hooks.register_source_commands) command_hooks.register_source_commands(ui);
    if (command_hooks.register_query_pane_commands) command_hooks.register_query_pane_commands(ui);
    if (command_hooks.register_grid_commands) command_hooks.register_grid_commands(ui);
}

void apply_shortcut_overrides(vuzar::ui_t& ui, const settings_t& from) {
    for (const shortcut_override_t& o : from.shortcuts) vuzar::key_bind_command(ui, o.command_name, o.keys, 0);
}

//============================================================================================
// Handlers
//============================================================================================

std::pair<std::string, std::string> current_connection() {
    if (tab_t* tab = current_tab()) {
        bool definition = tab->document.kind == tab_kind_t::DEFINITION;
        const std::string& id = definition ? tab->document.origin_source : tab->source;
        if (!id.empty()) {
            const connection_session_t* c = find_connection(id);
            if (tab->document.kind == tab_kind_t::SCHEMA && tab->new_database && c && !c->databases.empty())
                return {c->id, c->databases[0]};
            if (definition) return {tab->document.origin_source, tab->document.origin_database};
            return {tab->source, tab->database};
        }
    }
    for (const auto& c : connection_sessions)
        if (!c->databases.empty()) return {c->id, c->databases[0]};
    if (!connection_sessions.empty()) return {connection_sessions[0]->id, {}};
    return {};
}

void connect_tab_command() {
    tab_t* tab = current_tab();
    if (!tab) return;
    connection_session_t* c = find_connection(tab->source);
    if (!c) return;
    query_session_t& session = query_session(tab->id);
    connect_tab(session, *c, tab_database_name(*tab));
}

void disconnect_tab_command() {
    tab_t* tab = current_tab();
    if (!tab) return;
    std::string id = tab->id;
    bool go_on = command_hooks.ask_before_ending ? command_hooks.ask_before_ending(ENDING_DISCONNECT_TAB, {id}, {})
                                                 // Nothing can ask yet: a transaction is never dropped unasked.
                                                 : tab_transaction(id) == transaction_state_t::NONE;
    if (go_on) disconnect_tab(query_session(id));
}

void refresh_document_command() {
    tab_t* tab = current_tab();
    if (!tab) return;
    if (tab->document.kind == tab_kind_t::SCHEMA) {
        if (connection_session_t* c = find_connection(tab->source)) refresh_database(*c, tab->database);
        return;
    }
    refresh_table_definition(*tab);
}

void open_definition_as_query() {
    if (tab_t* tab = current_tab()) open_definition_query(*tab);
}

void complete_command(vuzar::ui_t& ui) {
    std::string id(focused_editor(ui));
    if (id.empty()) return;
    editor_t& editor = editor_state(id);
    if (!editor.read_only) open_editor_suggestions(ui, editor, id, true);
}

void edit_history_command(int64_t step) {
    tab_t* tab = current_tab();
    if (!tab) return;
    switch (tab->document.kind) {
        case tab_kind_t::SCHEMA:
            if (command_hooks.change_schema_step) command_hooks.change_schema_step(*tab, step);
            break;
        case tab_kind_t::QUERY: {
            std::string id = command_editor_id(*tab);
            if (step < 0)
                undo_editor(id);
            else
                redo_editor(id);
            break;
        }
        case tab_kind_t::DEFINITION:
            break;
    }
}

void find_next_command(int64_t direction) {
    tab_t* tab = current_tab();
    if (command_hooks.find_bar_open && command_hooks.find_bar_open()) {
        if (tab && command_hooks.find_match) command_hooks.find_match(*tab, direction);
        return;
    }
    if (command_hooks.open_find) command_hooks.open_find(tab);
}

void format_tab() {
    tab_t* tab = current_tab();
    if (!tab || tab->document.kind != tab_kind_t::QUERY) return;
    std::string id = command_editor_id(*tab);
    bool exists = tab_hooks.editor_exists ? tab_hooks.editor_exists(id) : true;
    std::string text = exists && tab_hooks.editor_text ? tab_hooks.editor_text(id) : std::string();
    std::string formatted = zevod::format_sql(text, tab_sql_rules(tab));
    if (formatted == text) return;
    if (tab_hooks.replace_editor_text)
        tab_hooks.replace_editor_text(id, formatted);
    else if (tab_hooks.set_editor_text)
        tab_hooks.set_editor_text(id, formatted);
    show_notification("Formatted", false, 0);
}

std::string_view command_editor_id_view(tab_t& tab) {
    thread_local std::string id;
    bool create = tab.document.kind == tab_kind_t::SCHEMA && !tab.new_database && command_hooks.schema_view &&
                  command_hooks.schema_view(tab) == schema_view_t::CREATE;
    id.assign(create ? "create#" : "edit#");
    id += tab.id;
    return id;
}

std::string command_editor_id(tab_t& tab) {
    return std::string(command_editor_id_view(tab));
}

bool document_refreshing(tab_t& tab) {
    if (tab.document.kind == tab_kind_t::SCHEMA) {
        const connection_database_t* database = tab_database(tab);
        return database && database->reading;
    }
    return definition_pending(tab.id);
}

}  // namespace vornel
