#include "panes/shared/query_pane.h"

#include <algorithm>

#include "app/command_hooks.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/arena.h"
#include "base/fatal.h"
#include "base/message.h"
#include "editor/input.h"
#include "editor/module.h"
#include "editor/syntax.h"
#include "panes/shell/looks.h"
#include "vuzar/input/input.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/right_click.h"

namespace vornel {

vuzar::edit_t result_filter_edit;
std::string result_filter_owner;
std::string result_filter_applied;
query_pane_parts_t query_pane_parts;

query_pane_view_t query_pane_for_tab(const tab_t& tab) {
    query_pane_view_t view;
    if (tab.document.kind == tab_kind_t::SCHEMA) return view;
    view.editor_id = tab_editor_id(tab);
    view.database = tab_database_name(tab);
    bool query = tab.document.kind == tab_kind_t::QUERY;
    view.picks_connection = view.saves_file = view.runs = view.explains = view.bulk_runs = query;
    return view;
}

byte_range_t statement_at_cursor(const query_pane_view_t& view) {
    if (!find_editor(view.editor_id) || editor_has_selection(view.editor_id)) return {};
    editor_statement_t statement = editor_statement_at(view.editor_id, false);
    if (statement.text.empty()) return {};
    std::string_view text = editor_text(view.editor_id);
    int64_t start = statement.text.data() - text.data();
    if (start < 0 || start > (int64_t)text.size()) return {};
    int64_t end = start + (int64_t)statement.text.size();
    if (end < (int64_t)text.size() && text[(size_t)end] == ';') end++;
    return {start, end};
}

editor_options_t outlined_query_text(const query_pane_view_t& view, const editor_options_t& options) {
    editor_options_t out = options;
    if (!view.runs) return out;
    const byte_range_t outline = statement_at_cursor(view);
    out.outline_from = outline.start;
    out.outline_to = outline.end;
    return out;
}

int64_t result_tab_count(const query_session_t& session) {
    return (int64_t)session.results.size() + (session.results_not_kept != 0 ? 1 : 0);
}

void clamp_active_result(query_session_t& session) {
    int64_t count = result_tab_count(session);
    if (session.active_result >= count) session.active_result = std::max<int64_t>(count - 1, 0);
}

query_result_t* current_result(query_session_t& session) {
    if (session.active_result < 0 || session.active_result >= (int64_t)session.results.size()) return nullptr;
    return &session.results[(size_t)session.active_result];
}

// ---- Connection choices ------------------------------------------------------------------------

namespace {

void add_choice(connection_choices_t& choices, const connection_session_t& connection, std::string_view database) {
    const styled_text_t label = connection_label(connection.name, database);
    vuzar::menu_item_t item;
    // Number 0: a pick reports the row's index.
    item.label = label.text;
    item.label_runs = base::arena_array(std::span<const vuzar::text_run_t>(label.runs));
    item.enabled = true;
    choices.items.push_back(std::move(item));
    choices.connection_ids.push_back(connection.id);
    choices.databases.emplace_back(database);
}

}  // namespace

connection_choices_t query_connection_choices(const tab_t& tab) {
    connection_choices_t choices;
    for (const auto& connection : connection_sessions) {
        if (connection->id == tab.source && tab.database.empty()) choices.chosen = (int64_t)choices.items.size();
        add_choice(choices, *connection, {});
        // The databases the Data sources tree shows: the chosen ones, or, while none were
        // chosen, those it lists from the server (an SQLite file's "main").
        std::vector<std::string> databases;
        if (connection->chose_databases) {
            databases = connection->databases;
        } else {
            for (const connection_database_t& database : connection->catalog) databases.push_back(database.name);
        }
        bool listed = tab.database.empty();
        for (const std::string& database : databases) {
            if (connection->id == tab.source && database == tab.database) {
                choices.chosen = (int64_t)choices.items.size();
                listed = true;
            }
            add_choice(choices, *connection, database);
        }
        // A tab that went to another database (a USE) shows it too, rather than no connection.
        if (connection->id == tab.source && !listed) {
            choices.chosen = (int64_t)choices.items.size();
            add_choice(choices, *connection, tab.database);
        }
    }
    return choices;
}

// ---- Ids -----------------------------------------------------------------------------------------

std::span<const vuzar::id_t> result_tab_ids(int64_t count) {
    if (count < 0) base::fatal(base::message("count = %", count));
    static std::vector<vuzar::id_t> ids;
    static const vuzar::id_t base_id = vuzar::p_id("qpane/result_tab#");
    while ((int64_t)ids.size() < count) ids.push_back(vuzar::id_mix(base_id, (int64_t)ids.size()));
    return std::span<const vuzar::id_t>(ids.data(), (size_t)count);
}

std::string result_grid_id(const tab_t& tab, const query_session_t& session) {
    return base::message("grid#%#%", tab.id, session.active_result);
}

std::string result_filter_id(const tab_t& tab, const query_session_t& session) {
    return base::message("%#%", tab.id, session.active_result);
}

// ---- Update --------------------------------------------------------------------------------------

namespace {

struct button_command_t {
    std::string_view button;
    std::string_view command;
};
constexpr button_command_t TOOLBAR_COMMANDS[] = {
    {"qpane/cancel", "query.cancel"},
    {"qpane/run", "query.run"},
    {"qpane/run_all", "query.run-all"},
    {"qpane/bulk_run", "query.bulk-run"},
    {"qpane/explain", "query.explain"},
    {"qpane/format", "query.format"},
    {"qpane/undo", "edit.undo"},
    {"qpane/redo", "edit.redo"},
    {"qpane/save", "file.save"},
    {"qpane/refresh", "document.refresh"},
    {"qpane/save_copy", "document.save-copy"},
};

bool clicked(vuzar::ui_t& ui, std::string_view id) {
    return vuzar::p_clicked(ui.input, vuzar::p_id(id));
}

void reset_grid_selection(query_session_t& session) {
    session.anchor_row = session.anchor_column = session.cursor_row = session.cursor_column = -1;
}

// The results part of the update, for the tab that is still active after the editor's keys.
void update_results(vuzar::ui_t& ui, tab_t& tab) {
    query_session_t& session = query_session(tab.id);
    clamp_active_result(session);
    if (query_result_t* result = current_result(session)) {
        const std::string_view typed = result_filter_edit.bytes;
        if (result_filter_owner == result_filter_id(tab, session) && result->filter == result_filter_applied &&
            typed != result_filter_applied) {
            if (query_pane_parts.set_result_filter) query_pane_parts.set_result_filter(*result, typed);
            result_filter_applied.assign(typed);
            reset_grid_selection(session);
        }
    }
    const std::span<const vuzar::id_t> tabs = result_tab_ids(result_tab_count(session));
    for (const vuzar::report_t& report : vuzar::p_reports(ui.input)) {
        if (report.code != vuzar::report_code::ACTIVATED) continue;
        auto at = std::find(tabs.begin(), tabs.end(), report.id);
        if (at == tabs.end()) continue;
        session.active_result = at - tabs.begin();
        reset_grid_selection(session);
        break;
    }
    clamp_active_result(session);
    query_result_t* result = current_result(session);
    if (clicked(ui, "qpane/load_more")) load_more_rows(tab.id);
    if (clicked(ui, "qpane/export"))
        vuzar::right_click_menu_open(ui, vuzar::p_id("qpane/export_menu"), vuzar::p_id("qpane/export"));
    if (result && result->result.kind == zevod::result_kind_t::ROWS && result->result.row_count > 0 &&
        !session.running && query_pane_parts.update_grid)
        query_pane_parts.update_grid(ui, result_grid_id(tab, session), *result, session);
    if (query_pane_parts.update_result_row) query_pane_parts.update_result_row(ui, result, session);
}

}  // namespace

void update_query_pane(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, const editor_options_t& options) {
    query_session(tab.id);
    for (const button_command_t& b : TOOLBAR_COMMANDS)
        if (clicked(ui, b.button)) vuzar::command_run(ui, b.command);
    if (clicked(ui, "qpane/definition_dismiss")) tab.seen_activity_id = tab.activity_id;
    if (clicked(ui, "qpane/open_query")) {
        // The command opens another tab: this one's editor and results wait for the next frame.
        vuzar::command_run(ui, "document.open-query");
        return;
    }
    if (view.picks_connection) {
        connection_dot_clicked(ui, vuzar::p_id("qpane/connection_dot"), vuzar::p_id("qpane/connection_menu"));
        if (const vuzar::report_t* pick =
                vuzar::p_report(ui.input, vuzar::p_id("qpane/source"), vuzar::report_code::PICKED)) {
            const connection_choices_t choices = query_connection_choices(tab);
            if (pick->value >= 0 && pick->value < (int64_t)choices.items.size()) {
                tab.source = choices.connection_ids[(size_t)pick->value];
                tab.source_name.clear();
                tab.database = choices.databases[(size_t)pick->value];
            }
        }
    }
    const bool query = tab.document.kind == tab_kind_t::QUERY;
    if (tab.document.kind != tab_kind_t::SCHEMA && command_hooks.find_bar_open && command_hooks.find_bar_open() &&
        query_pane_parts.update_find)
        query_pane_parts.update_find(ui, tab, view.editor_id, query);

    // The editor's keys may run commands that close or reorder tabs: the tab is found again by id.
    const std::string tab_id = tab.id;
    update_editor(ui, view.editor_id, outlined_query_text(view, options));
    tab_t* still = current_tab();
    if (still == nullptr || still->id != tab_id || !view.runs) return;
    update_results(ui, *still);
}

// ---- Commands ------------------------------------------------------------------------------------

namespace {

void export_result(const vuzar::command_args_t& args) {
    if (query_pane_parts.export_result) query_pane_parts.export_result(*args.ui, args.data);
}

}  // namespace

void register_query_pane_commands(vuzar::ui_t& ui) {
    struct row_t {
        std::string_view name, label, icon;
        int64_t data;
    };
    constexpr row_t ROWS[] = {
        {"results.export-csv", "Export as CSV…", "export", 0},
        {"results.export-json", "Export as JSON…", "export", 1},
        {"results.copy-tsv", "Copy to Clipboard as TSV", "copy", 2},
    };
    for (const row_t& row : ROWS) {
        vuzar::command_config_t c;
        c.name = row.name;
        c.label = row.label;
        c.icon = row.icon;
        c.data = row.data;
        c.run = export_result;
        vuzar::command(ui, c);
    }
}

}  // namespace vornel
