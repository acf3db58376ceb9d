// The active schema tab's frame: its update (input, then derived state, in a fixed order) and its
// build (header, problems, body, lock line, dialogs), and the window seams they fill; see
// screen.h.
#include <array>
#include <string>

#include "app/command_hooks.h"
#include "app/queries.h"
#include "app/settings.h"
#include "app/sources.h"
#include "app/startup.h"
#include "app/update.h"
#include "editor/drawing.h"
#include "editor/input.h"
#include "editor/module.h"
#include "panes/diagram/canvas.h"
#include "panes/schema_tab/editing.h"
#include "panes/schema_tab/refresh.h"
#include "panes/schema_tab/screen.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/theme.h"
#include "panes/shell/shell.h"
#include "panes/sources/sources.h"
#include "vuzar/app/app_dialogs.h"
#include "vuzar/input/input.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/bands.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/popups.h"

namespace vornel {

schema_table_dialog_hooks_t schema_table_dialog_hooks;

namespace {

inline constexpr std::string_view REVIEW_MOVED =
    "The changes to apply changed while they were shown: review them again.";

bool clicked(vuzar::ui_t& ui, std::string_view id) {
    return vuzar::p_clicked(ui.input, vuzar::p_id(id));
}

const vuzar::report_t* picked(vuzar::ui_t& ui, std::string_view id) {
    return vuzar::p_report(ui.input, vuzar::p_id(id), vuzar::report_code::PICKED);
}

// The name field follows the shown new-database tab, and the tab follows what is typed into it.
void update_new_database(vuzar::ui_t& ui, tab_t& tab) {
    if (database_name_tab != tab.id) {
        database_name_tab = tab.id;
        vuzar::edit_set_text(database_name_edit, tab.new_database_name);
    }
    if (database_name_edit.bytes != tab.new_database_name) {
        tab.new_database_name = database_name_edit.bytes;
        tab.name = database_name_edit.bytes;
    }
    if (const vuzar::report_t* pick = picked(ui, "schematab/new_source")) {
        if (pick->value >= 0 && pick->value < (int64_t)connection_sessions.size()) {
            const connection_session_t* connection = connection_sessions[(size_t)pick->value].get();
            if (can_create_database(connection)) tab.source = connection->id;
        }
    }
}

void update_header_buttons(vuzar::ui_t& ui, tab_t& tab) {
    if (clicked(ui, "schematab/apply")) request_schema_apply(ui, tab);
    if (clicked(ui, "schematab/discard")) request_schema_discard(ui, tab);
    if (vuzar::p_clicked(ui.input, sql_edited_part_id(vuzar::p_id(SQL_EDITED_ID), SQL_EDITED_UNDO)))
        undo_sql_edits(tab);
    if (clicked(ui, "schematab/cancel")) cancel_query(tab.id);
    if (clicked(ui, "qpane/refresh")) vuzar::command_run(ui, "document.refresh");
    if (clicked(ui, "schematab/status"))
        vuzar::popup_toggle(ui, vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID), vuzar::p_id("schematab/status"));
}

// The first pressed row closes the popup and goes to its problem; later rows wait.
void update_problems_popup(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    const vuzar::id_t popup = vuzar::p_id(SCHEMA_PROBLEMS_POPUP_ID);
    if (vuzar::p_top_layer(ui.input) != popup) return;
    const std::vector<schema_tab_problem_t> problems = schema_problems(state);
    for (size_t i = 0; i < problems.size(); i++) {
        if (!vuzar::p_report(ui.input, schema_problem_row_id((int64_t)i), vuzar::report_code::ROW_PRESSED)) continue;
        if (vuzar::p_top_layer(ui.input) == popup) vuzar::layer_close(ui);
        go_to_schema_problem(ui, tab, state, problems[i]);
        return;
    }
}

void update_review(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    if (!schema_review_open(ui)) return;
    update_editor(ui, schema_review_editor_id(tab), schema_review_options(tab));
    update_schema_review_check(tab, state);
    const vuzar::report_t* button = picked(ui, SCHEMA_REVIEW_BUTTONS_ID);
    // An answer acts on the plan of the model as it is: a remake under way is waited for.
    if (button != nullptr) settle_pending_change(state, tab);
    if (state.pending_sql != state.reviewed_sql) {
        // What was shown is not what would run: nothing is applied from this dialog.
        close_schema_review(ui);
        vuzar::app_notice(ui, REVIEW_MOVED);
        return;
    }
    if (button != nullptr) {
        const bool apply = button->value == 0;
        if (apply && schema_review_checking(state)) return;
        close_schema_review(ui);
        if (apply) apply_schema_changes(tab, state);
        return;
    }
    if (vuzar::p_report(ui.input, vuzar::p_id(SCHEMA_REVIEW_ID), vuzar::report_code::CLOSED)) close_schema_review(ui);
}

// The body's editor; false when its input closed or switched the tab (the frame's update ends).
bool update_body_editor(vuzar::ui_t& ui, tab_t*& tab, schema_tab_t*& state) {
    const std::string tab_id = tab->id;
    const std::string editor_id = tab_editor_id(*tab);
    const editor_options_t options = schema_editor_options(*tab, *state);
    if (command_hooks.find_bar_open && command_hooks.find_bar_open() && query_pane_parts.update_find)
        query_pane_parts.update_find(ui, *tab, editor_id, !options.read_only);
    const int64_t before = editor_version(editor_id);
    update_editor(ui, editor_id, options);
    tab_t* still = current_tab();
    if (still == nullptr || still->id != tab_id) return false;
    tab = still;
    state = &schema_tab_state(tab_id);
    if (editor_id == tab_sql_editor_id(*tab)) {
        if (editor_version(editor_id) != before) state->sql_edited_at = vuzar::time_now();
        read_typed_schema_sql(*tab, *state, true);
    }
    return true;
}

void update_view_switch(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    const vuzar::report_t* pick = picked(ui, "schematab/view");
    if (pick == nullptr) return;
    const int64_t views = tab.new_database ? 2 : 3;
    if (pick->value < 0 || pick->value >= views) return;
    read_typed_schema_sql(tab, state, false);
    state.view = (schema_view_t)pick->value;
}

void update_diagram_tools(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    const schema_diagram_hooks_t& diagram = schema_diagram_hooks;
    if (clicked(ui, "schematab/new_table") && schema_table_dialog_hooks.open)
        schema_table_dialog_hooks.open(ui, tab, state.schema, {}, false, 0, 0);
    if (clicked(ui, "schematab/relayout")) {
        if (diagram.fit) diagram.fit(tab.id);
        if (diagram.arrange) diagram.arrange(tab.id);
    }
    if (const vuzar::report_t* pick = picked(ui, "schematab/style")) settings.diagram_filled = pick->value == 1;
    if (clicked(ui, "schematab/zoom_out") && diagram.zoom_by) diagram.zoom_by(tab.id, ZOOM_OUT_FACTOR);
    if (clicked(ui, "schematab/zoom_in") && diagram.zoom_by) diagram.zoom_by(tab.id, ZOOM_IN_FACTOR);
    if (clicked(ui, "schematab/zoom_reset") && diagram.reset_zoom) diagram.reset_zoom(tab.id);
    if (clicked(ui, "schematab/fit") && diagram.fit) diagram.fit(tab.id);
}

void update_derived_views(tab_t& tab, schema_tab_t& state) {
    if (state.view == schema_view_t::DIAGRAM) {
        if (schema_diagram_hooks.update_geometry)
            schema_diagram_hooks.update_geometry(tab, state.schema, state.saved_schema, state.renames, state.version,
                                                 state.saved_version);
    } else if (state.view == schema_view_t::CREATE && !tab.new_database) {
        refresh_schema_create(tab, state);
    } else {
        refresh_schema_sql(tab, state);
    }
}

void build_create_note(vuzar::ui_t& ui) {
    vuzar::band_decl_t band;
    band.height = 38;
    band.gap = 8;
    band.padding = {12, 10, 0, 0};
    band.align_y = vuzar::boxel_align_t::CENTRE;
    band.fill = {};
    band.bottom_line = true;
    vuzar::band_begin(ui, vuzar::p_id("schematab/create_note"), band);
    vuzar::text_decl_t text = vuzar::one_line_text(app_font(13, 0));
    text.height = vuzar::boxel_fit();
    text.script_name = "create_note";
    vuzar::label(ui, vuzar::p_id("schematab/create_note/text"),
                 "This is the database's own SQL. Make changes in Alter.", text);
    vuzar::band_end(ui);
}

void build_body_editor(vuzar::ui_t& ui, tab_t& tab, schema_tab_t& state) {
    const editor_options_t options = schema_editor_options(tab, state);
    const std::string editor_id = tab_editor_id(tab);
    if (command_hooks.find_bar_open && command_hooks.find_bar_open() && query_pane_parts.build_find)
        query_pane_parts.build_find(ui, tab, editor_id, !options.read_only);
    build_editor(ui, editor_id, options);
}

}  // namespace

void update_schema_tab(vuzar::ui_t& ui, tab_t& tab_in) {
    tab_t* tab = &tab_in;
    schema_tab_t* state = &schema_tab_state(tab->id);
    refresh_schema_tab_in_frame(*state, *tab);
    if (tab->new_database) update_new_database(ui, *tab);
    refresh_schema_tab_in_frame(*state, *tab);

    update_header_buttons(ui, *tab);
    update_problems_popup(ui, *tab, *state);
    if (const connection_session_t* connection = find_connection(tab->source))
        update_source_dot(ui, vuzar::p_id("schematab/dot"), *connection);
    update_review(ui, *tab, *state);
    update_schema_discard_prompt(ui);
    update_schema_one_at_a_time_prompt(ui, *tab);

    if (state->view == schema_view_t::DIAGRAM) {
        if (schema_diagram_hooks.update) schema_diagram_hooks.update(ui, *tab, state->schema);
    } else if (!update_body_editor(ui, tab, state)) {
        return;
    }

    update_view_switch(ui, *tab, *state);
    update_diagram_tools(ui, *tab, *state);
    if (schema_table_dialog_hooks.update) schema_table_dialog_hooks.update(ui, *tab);
    refresh_schema_tab_in_frame(*state, *tab);
    update_derived_views(*tab, *state);
}

void build_schema_tab(vuzar::ui_t& ui, tab_t& tab) {
    const connection_session_t* connection = find_connection(tab.source);
    schema_tab_t& state = schema_tab_state(tab.id);
    build_schema_header(ui, tab, connection, state);
    build_schema_problems(ui, tab, state);
    const bool existing_create = !tab.new_database && state.view == schema_view_t::CREATE;
    if (existing_create) build_create_note(ui);

    vuzar::box_decl_t body;
    body.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    body.width = vuzar::boxel_grow();
    body.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id("schematab/body"), body);
    if (state.view == schema_view_t::DIAGRAM)
        build_schema_diagram(ui, tab, state);
    else
        build_body_editor(ui, tab, state);
    vuzar::box_end(ui);

    if (state.view != schema_view_t::DIAGRAM && !existing_create && schema_sql_typed(tab, state))
        build_sql_edited_line(ui, tab, state);
    build_schema_review(ui, tab, state);
    build_schema_discard_prompt(ui);
    build_schema_one_at_a_time_prompt(ui, tab);
    if (schema_table_dialog_hooks.build) schema_table_dialog_hooks.build(ui, tab, state.schema);
}

void use_schema_tab_screen() {
    window_hooks.update_schema_tab = [](vuzar::ui_t& ui, tab_t& tab) { update_schema_tab(ui, tab); };
    window_hooks.build_schema_tab = [](vuzar::ui_t& ui, tab_t& tab) { build_schema_tab(ui, tab); };
    window_hooks.schema_tab_first_control = [](tab_t& tab) {
        if (schema_tab_state(tab.id).view == schema_view_t::DIAGRAM) return DIAGRAM_CANVAS_ID;
        return p_editor_text_id(tab_editor_id(tab));
    };
    app_hooks.continue_schema_applies = [] { continue_schema_applies(); };
    app_hooks.schema_refresh_pending = [] {
        const tab_t* tab = current_tab();
        const schema_tab_t* state = tab ? find_schema_tab(tab->id) : nullptr;
        return schema_refresh_pending(tab ? std::string_view(tab->id) : std::string_view(),
                                      state ? state->refresh_generation : -1);
    };
}

}  // namespace vornel
