// The query pane's layout and toolbar; see query_pane.h.
#include <string>

#include "app/command_hooks.h"
#include "app/commands.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "base/message.h"
#include "editor/drawing.h"
#include "editor/module.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/theme.h"
#include "panes/shell/looks.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/dropdown.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/splitters.h"
#include "vuzar/widgets/toggles.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

namespace {

vuzar::font_t* toolbar_font() {
    return app_font(13, vuzar::FONT_MEDIUM);
}

// What follows the last "/": a widget id's script name, a path's file name.
std::string_view after_last_slash(std::string_view text) {
    const size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// The run buttons, or the one button that stops what runs.
void build_run_buttons(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, const query_session_t& session) {
    if (tab_stuck(session)) {
        query_pane_button(ui, "qpane/cancel", "Disconnect",
                          query_pane_tip(ui, "The cancel got no answer: drop the tab's connection", "query.cancel"),
                          false, true, "disconnect");
        return;
    }
    if (tab_busy(tab.id)) {
        query_pane_button(ui, "qpane/cancel", "Cancel", query_pane_tip(ui, "Cancel the running query", "query.cancel"),
                          false, true, "stop");
        return;
    }
    query_pane_button(ui, "qpane/run", editor_has_selection(view.editor_id) ? "Run selection" : "Run",
                      query_pane_tip(ui, "Run the statement at the caret, the one boxed", "query.run"), true, true,
                      "play");
    query_pane_button(ui, "qpane/run_all", "Run all", query_pane_tip(ui, "Run every statement", "query.run-all"), false,
                      true, {});
    if (view.bulk_runs)
        query_pane_button(
            ui, "qpane/bulk_run", "Bulk run",
            query_pane_tip(ui, "Run every statement in one transaction, rows of INSERTs merged, one summary",
                           "query.bulk-run"),
            false, true, {});
    if (view.explains)
        query_pane_button(ui, "qpane/explain", "Explain",
                          query_pane_tip(ui, "The plan for the statement at the caret", "query.explain"), false, true,
                          {});
}

void build_history_buttons(vuzar::ui_t& ui, std::string_view editor_id) {
    const editor_t* editor = find_editor(editor_id);
    query_pane_icon_button(ui, "qpane/undo", "undo", "<", query_pane_tip(ui, "Undo", "edit.undo"),
                           editor != nullptr && editor->undo_index > 0);
    query_pane_icon_button(ui, "qpane/redo", "redo", ">", query_pane_tip(ui, "Redo", "edit.redo"),
                           editor != nullptr && editor->undo_index < (int64_t)editor->undo.size());
}

void build_definition_buttons(vuzar::ui_t& ui, tab_t& tab) {
    build_refresh_button(ui, tab);
    query_pane_button(ui, "qpane/save_copy", "Save a copy", "Export this definition to a SQL file", false,
                      vuzar::command_info(ui, "document.save-copy").enabled, {});
    query_pane_button(ui, "qpane/open_query", "Open as query", "Make an editable query from this definition", false,
                      vuzar::command_info(ui, "document.open-query").enabled, {});
}

}  // namespace

// ---- Pieces ----------------------------------------------------------------------------------------

void toolbar_begin(vuzar::ui_t& ui, std::string_view id) {
    const float s = vuzar::ui_scale();
    vuzar::wrap_row_decl_t decl;
    decl.width = vuzar::boxel_grow();
    decl.height = vuzar::boxel_fit(46 * s);
    decl.item_gap = 8;
    decl.line_gap = 6;
    decl.padding = {12, 10, 8, 8};
    decl.align_y = vuzar::boxel_align_t::CENTRE;
    decl.least_line_height = 30;
    vuzar::wrap_row_begin(ui, vuzar::p_id(id), decl);
    vuzar::set_look(ui, vuzar::look_of({}, vuzar::frame_colors().divider, {}, {0, 0, 0, 1 * s}));
}

std::string query_pane_tip(vuzar::ui_t& ui, std::string_view tip, std::string_view command) {
    return base::message("% · %", tip, vuzar::command_info(ui, command).shortcut);
}

void query_pane_button(vuzar::ui_t& ui, std::string_view id, std::string_view label, std::string_view tip, bool primary,
                       bool enabled, std::string_view icon) {
    const vuzar::id_t button = vuzar::p_id(id);
    vuzar::button_decl_t decl;
    decl.enabled = enabled;
    decl.font = toolbar_font();
    decl.height = 30;
    decl.primary = primary;
    decl.icon = icon;
    decl.part_name = after_last_slash(id);
    decl.control = vuzar::button_control(false);
    vuzar::button_base(ui, button, label, decl);
    vuzar::tooltip(ui, button, tip, 320);
}

void query_pane_icon_button(vuzar::ui_t& ui, std::string_view id, std::string_view icon, std::string_view fallback,
                            std::string_view tip, bool enabled) {
    const vuzar::id_t button = vuzar::p_id(id);
    const vuzar::theme_colors_t& colors = vuzar::frame_colors();
    vuzar::control_t control = vuzar::button_control(false);
    control.enabled = enabled;
    vuzar::icon_button_base(ui, button, icon, fallback, enabled ? colors.text_dim : colors.text_disabled, false,
                            enabled, false, 30, toolbar_font(), after_last_slash(id), control);
    vuzar::tooltip(ui, button, tip, 320);
}

void build_refresh_button(vuzar::ui_t& ui, tab_t& tab) {
    const std::string_view tip = tab.document.kind == tab_kind_t::SCHEMA ? "Read the database's tables again"
                                                                         : "Reload the definition from the database";
    query_pane_button(ui, "qpane/refresh", document_refreshing(tab) ? "Loading…" : "Refresh", tip, false,
                      vuzar::command_info(ui, "document.refresh").enabled, {});
}

void build_connection_menu(vuzar::ui_t& ui, const query_session_t& session) {
    const vuzar::id_t menu = vuzar::p_id("qpane/connection_menu");
    if (!vuzar::p_menu_open(ui, menu)) return;
    const std::vector<std::string_view> rows = connection_menu_rows(session);
    vuzar::right_click_options_t options;
    options.min_width = 200;
    options.font = vuzar::font_small(false);
    vuzar::right_click_menu(ui, menu, rows, options);
}

void query_content_begin(vuzar::ui_t& ui, float gap) {
    vuzar::box_decl_t decl;
    decl.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    decl.width = vuzar::boxel_grow();
    decl.height = vuzar::boxel_grow();
    decl.gap = gap;
    decl.align_x = decl.align_y = vuzar::boxel_align_t::CENTRE;
    vuzar::box_begin(ui, vuzar::p_id("qpane/content"), decl);
}

// ---- The toolbar ----------------------------------------------------------------------------------

void build_query_toolbar(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, query_session_t& session) {
    const bool query = tab.document.kind == tab_kind_t::QUERY;
    const bool definition = tab.document.kind == tab_kind_t::DEFINITION;
    toolbar_begin(ui, "qpane/toolbar");
    if (view.picks_connection) {
        const connection_choices_t choices = query_connection_choices(tab);
        vuzar::dropdown_decl_t decl;
        decl.placeholder = "No connection";
        decl.font = toolbar_font();
        decl.width = vuzar::boxel_fixed(220 * vuzar::ui_scale());
        decl.name = "source";
        vuzar::dropdown_items(ui, vuzar::p_id("qpane/source"), choices.items, choices.chosen, decl);
        const link_look_t look = tab_link_look(session);
        connection_dot(ui, vuzar::p_id("qpane/connection_dot"), look.color, look.text, "connection_dot");
    }
    if (view.runs) build_run_buttons(ui, tab, view, session);
    if (query) {
        query_pane_button(ui, "qpane/format", "Format", query_pane_tip(ui, "Format SQL", "query.format"), false, true,
                          "align-left");
        build_history_buttons(ui, view.editor_id);
    }
    if (definition) build_definition_buttons(ui, tab);
    vuzar::toggle(ui, vuzar::p_id("qpane/wrap"), "Wrap", &settings.word_wrap, true, toolbar_font(), false, "wrap");
    if (view.saves_file) {
        // The file's path, cut at its end when the toolbar is too narrow, whole in the tooltip.
        const vuzar::id_t path = vuzar::p_id("qpane/path");
        const std::string& file = tab.document.path;
        vuzar::text_decl_t t;
        t.font = vuzar::font_mono_small(false);
        t.style.tone = vuzar::text_tone_t::HINT;
        t.options.align = vuzar::text_align_t::RIGHT;
        t.options.wrap = vuzar::text_wrap_t::NONE;
        t.fit = vuzar::text_fit_t::SHORTEN;
        t.width = vuzar::boxel_grow(0);
        t.height = vuzar::boxel_fixed(t.font->line_height);
        t.script_name = "path";
        vuzar::text_build(ui, path, file.empty() ? "Scratch query" : std::string_view(file), t);
        if (!file.empty()) vuzar::tooltip(ui, path, file, 320);
        query_pane_button(ui, "qpane/save", "Save", query_pane_tip(ui, "Save", "file.save"), false, true, {});
    }
    if (definition) {
        const connection_session_t* origin = find_connection(tab.document.origin_source);
        const std::string line = base::message("% · % · %", origin ? origin->name : tab.document.origin_source,
                                               tab.document.origin_database, tab.document.origin_table);
        vuzar::text_decl_t decl;
        decl.font = vuzar::font_small(false);
        decl.style.tone = vuzar::text_tone_t::HINT;
        decl.fit = vuzar::text_fit_t::LAYOUT;
        decl.width = vuzar::boxel_grow();
        vuzar::label(ui, vuzar::p_id("qpane/origin"), line, decl);
    }
    vuzar::box_end(ui);
}

// ---- The pane -------------------------------------------------------------------------------------

void build_query_pane(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, const editor_options_t& options) {
    query_session_t& session = query_session(tab.id);
    build_query_toolbar(ui, tab, view, session);
    const bool query = tab.document.kind == tab_kind_t::QUERY;
    if (command_hooks.find_bar_open && command_hooks.find_bar_open() && query_pane_parts.build_find)
        query_pane_parts.build_find(ui, tab, view.editor_id, query);

    vuzar::box_decl_t body;
    body.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    body.width = vuzar::boxel_grow();
    body.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("qpane/body"), body);

    vuzar::box_decl_t editor;
    editor.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    editor.width = vuzar::boxel_grow();
    editor.height = view.runs ? vuzar::boxel_percent(settings.results_split) : vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("qpane/editor"), editor);
    build_editor(ui, view.editor_id, outlined_query_text(view, options));
    vuzar::box_end(ui);

    if (view.runs) {
        vuzar::splitter(ui, vuzar::p_id("qpane/split"), &settings.results_split, 0.1f, 0.9f, true, false, 1,
                        "results_split");
        if (query_pane_parts.build_results) {
            query_pane_parts.build_results(ui, tab, session);
        } else {
            // Until the results area exists: an empty box where it goes.
            vuzar::box_decl_t results;
            results.width = vuzar::boxel_grow();
            results.height = vuzar::boxel_grow();
            vuzar::box_begin(ui, vuzar::p_id("qpane/results"), results);
            vuzar::box_end(ui);
        }
    }
    vuzar::box_end(ui);

    if (view.runs) {
        if (query_pane_parts.build_result_row) query_pane_parts.build_result_row(ui, current_result(session), session);
        if (query_pane_parts.build_export_menu) query_pane_parts.build_export_menu(ui, tab);
    }
    if (view.picks_connection) build_connection_menu(ui, session);
}

}  // namespace vornel
