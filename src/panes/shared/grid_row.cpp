// The row dialog: one row of the shown result, a form row per column, stepping through the
// visible rows. Where the result's rows can be edited each value is a field over a draft and
// Save sends the changed values as a row edit; otherwise the values are text and the note says
// why. One dialog exists in the whole window; it follows the session it was opened for, and the
// query pane of another tab closes it. The drafts keep what the user typed until the row, the
// result, or the stored cells of the edited row change.
//
// Callers: the grid's double press on a cell and grid.open-row (open_result_row), the query
// pane's update and build every frame (update_result_row, build_result_row). UI thread only.
#include <algorithm>

#include "app/queries.h"
#include "app/row_edits.h"
#include "app/tabs.h"
#include "base/message.h"
#include "panes/query_actions.h"
#include "panes/shared/grid.h"
#include "panes/shared/query_pane.h"
#include "vuzar/edit/edit.h"
#include "vuzar/input/input.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/form.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/message_boxes.h"
#include "vuzar/widgets/text_fields.h"
#include "zevod/result.h"

namespace vornel {

namespace {

// One row dialog in the whole window.
struct row_dialog_t {
    vuzar::dialog_t dialog;
    vuzar::form_t form;
    query_session_t* session = nullptr;  // the session whose row it shows
    std::vector<vuzar::edit_t> drafts;   // one per result column
    int64_t drafted_row = -1;
    int64_t drafted_result = -1;
    int64_t cells_taken = 0;
    bool editable = false;
    bool reload_mode = false;
};
row_dialog_t row_dialog;

vuzar::id_t dialog_id() {
    static const vuzar::id_t id = vuzar::p_id(RESULT_ROW_DIALOG_ID);
    return id;
}
vuzar::id_t buttons_id() {
    static const vuzar::id_t id = vuzar::p_id("row/buttons");
    return id;
}

int64_t visible_count(const query_result_t& result) {
    return static_cast<int64_t>(result.visible_rows.size());
}

int64_t clamped_row(const query_session_t& session, const query_result_t& result) {
    return std::clamp<int64_t>(session.dialog_row, 0, visible_count(result) - 1);
}

bool edit_in_flight(const query_session_t& session) {
    return session.edit_request_id != 0 || !session.edit_sql.empty();
}

bool edit_target(const query_session_t& session, int64_t stored_row) {
    return session.active_result == session.edit_result && stored_row == session.edit_row;
}

bool dialog_shows(const query_result_t* result, const query_session_t& session) {
    return result && visible_count(*result) > 0 && row_dialog.session == &session;
}

}  // namespace

void open_result_row(vuzar::ui_t& ui, query_session_t& session, int64_t row) {
    if (row < 0) return;
    session.dialog_row = row;
    session.edit_refusal.clear();
    row_dialog.drafted_row = -1;
    row_dialog.session = &session;
    vuzar::dialog_open(ui, dialog_id(), row_dialog.dialog, 0);
}

void fill_row_drafts(const query_result_t& result, int64_t row, int64_t result_index) {
    for (vuzar::edit_t& draft : row_dialog.drafts) vuzar::edit_destroy(draft);
    const zevod::result_t& r = result.result;
    row_dialog.drafts.resize(r.columns.size());
    const int64_t stored = result.visible_rows[static_cast<size_t>(row)];
    for (size_t c = 0; c < r.columns.size(); ++c) {
        zevod::cell_value_t cell = zevod::read_result_cell(r, stored, static_cast<int64_t>(c));
        vuzar::edit_set_text(row_dialog.drafts[c], cell.is_null ? std::string_view() : cell.text);
        // A value opens at its start: the field scrolls to keep the caret in view, and a long
        // value shown from its end hides how it begins.
        row_dialog.drafts[c].caret = row_dialog.drafts[c].select_from = 0;
    }
    row_dialog.drafted_row = row;
    row_dialog.drafted_result = result_index;
}

void refresh_row_drafts(const query_session_t& session, const query_result_t& result) {
    const int64_t p = clamped_row(session, result);
    const bool target = edit_target(session, result.visible_rows[static_cast<size_t>(p)]);
    if (row_dialog.drafted_row != p || row_dialog.drafted_result != session.active_result ||
        row_dialog.drafts.size() != result.result.columns.size() ||
        (target && session.edit_cells_taken != row_dialog.cells_taken))
        fill_row_drafts(result, p, session.active_result);
    row_dialog.cells_taken = session.edit_cells_taken;
}

std::vector<vuzar::edit_t>& row_drafts() {
    return row_dialog.drafts;
}

bool row_dialog_for(const query_session_t& session) {
    return row_dialog.session == &session;
}

row_dialog_look_t row_dialog_look(query_session_t& session, const query_result_t& result) {
    row_dialog_look_t look;
    const int64_t p = clamped_row(session, result);
    look.row = p;
    look.title = base::message("Row % of %", p + 1, visible_count(result));
    editable_table_t table = editable_result_table(session, result);
    look.editable = table.reason.empty();
    look.reload_mode =
        look.editable && session.edit_unknown && edit_target(session, result.visible_rows[static_cast<size_t>(p)]);
    if (!session.edit_refusal.empty()) {
        look.note = session.edit_refusal;
    } else if (!session.edit_error.empty() && session.edit_result == session.active_result) {
        look.note = session.edit_error;
        look.note_is_error = true;
    } else {
        look.note = table.reason;
    }
    const bool has_next = p<visible_count(result) - 1, has_previous = p> 0;
    if (look.editable) {
        look.buttons = {edit_in_flight(session) ? "Cancel"
                        : look.reload_mode      ? "Reload row"
                                                : "Save",
                        "Close", "Next", "Previous"};
        look.enabled = {true, true, has_next, has_previous};
    } else {
        look.buttons = {"Close", "Next", "Previous"};
        look.enabled = {true, has_next, has_previous};
    }
    return look;
}

void build_result_row(vuzar::ui_t& ui, query_result_t* result, query_session_t& session) {
    if (!dialog_shows(result, session)) return;
    const int64_t p = clamped_row(session, *result);
    vuzar::dialog_options_t options;
    options.width = 560;  // the kit keeps a margin to the window's edges
    options.max_height = 580;
    options.closable = true;
    options.escape_closes = true;
    options.name = "row";
    std::string title = base::message("Row % of %", p + 1, visible_count(*result));
    if (!vuzar::dialog_begin(ui, dialog_id(), row_dialog.dialog, title, options).open) return;

    const zevod::result_t& r = result->result;
    const int64_t stored = result->visible_rows[static_cast<size_t>(p)];
    refresh_row_drafts(session, *result);

    row_dialog_look_t look = row_dialog_look(session, *result);
    row_dialog.editable = look.editable;
    row_dialog.reload_mode = look.reload_mode;

    vuzar::font_t* font = vuzar::font_ui(false);
    vuzar::dialog_body_begin(ui, 20, 12);
    vuzar::form_begin(ui, row_dialog.form, vuzar::p_id("row/form"), font, false, vuzar::boxel_grow(),
                      vuzar::boxel_fit(), 0);
    for (size_t c = 0; c < r.columns.size(); ++c) {
        zevod::cell_value_t cell = zevod::read_result_cell(r, stored, static_cast<int64_t>(c));
        const std::string field = base::message("row/%", static_cast<int64_t>(c));
        vuzar::form_any_row_begin(ui, row_dialog.form, vuzar::p_id(base::message("row/%/row", c)), r.columns[c].name,
                                  {}, row_dialog.form.row_height);
        if (look.editable) {
            vuzar::text_field_base(ui, vuzar::TEXT_FIELD_KIND, vuzar::p_id(field), row_dialog.drafts[c], false, {},
                                   font, {}, true, 0, cell.is_null ? "NULL" : "", vuzar::boxel_grow(), 0, {}, {}, false,
                                   -1, false, false, true, vuzar::color_t{0, 0, 0, -1}, false, {}, false, field,
                                   vuzar::text_field_control(), false, {}, {});
        } else {
            vuzar::text_decl_t value;
            value.font = font;
            value.fit = vuzar::text_fit_t::LAYOUT;
            value.options.wrap = vuzar::text_wrap_t::ANYWHERE;
            value.width = vuzar::boxel_grow();
            value.style.tone = cell.is_null ? vuzar::text_tone_t::HINT : vuzar::text_tone_t::NORMAL;
            value.script_name = field;
            vuzar::label(ui, vuzar::p_id(field), cell.is_null ? std::string_view("NULL") : cell.text, value);
        }
        vuzar::form_row_end(ui, row_dialog.form);
    }
    if (!look.note.empty()) {
        vuzar::text_style_t style;
        if (look.note_is_error)
            style.color = vuzar::frame_colors().danger;
        else
            style.tone = vuzar::text_tone_t::DIM;
        vuzar::form_note(ui, row_dialog.form, vuzar::p_id("row/note"), look.note, style, "row/note");
    }
    vuzar::form_end(ui, row_dialog.form);
    vuzar::dialog_body_end(ui);

    vuzar::dialog_footer_begin(ui);
    std::vector<std::string_view> labels(look.buttons.begin(), look.buttons.end());
    bool enabled[4] = {};
    for (size_t i = 0; i < look.enabled.size() && i < 4; ++i) enabled[i] = look.enabled[i];
    vuzar::dialog_buttons(ui, buttons_id(), labels, "", std::span<const bool>(enabled, labels.size()), "row", {}, false,
                          false);
    vuzar::dialog_footer_end(ui);
    vuzar::dialog_end(ui);
}

void update_result_row(vuzar::ui_t& ui, query_result_t* result, query_session_t& session) {
    if (!vuzar::p_dialog_open(ui, dialog_id())) return;
    if (row_dialog.session != &session) {
        // The active tab changed: another pane handles the dialog now.
        vuzar::dialog_close(ui, row_dialog.dialog);
        row_dialog.session = nullptr;
        return;
    }
    if (!result || visible_count(*result) == 0) {
        vuzar::dialog_close(ui, row_dialog.dialog);
        row_dialog.session = nullptr;
        return;
    }
    if (vuzar::p_report(ui.input, dialog_id(), vuzar::report_code::CLOSED)) {
        vuzar::dialog_close(ui, row_dialog.dialog);
        row_dialog.session = nullptr;
        return;
    }
    const vuzar::report_t* pressed = vuzar::p_report(ui.input, buttons_id(), vuzar::report_code::PICKED);
    if (!pressed) return;
    int64_t action = pressed->value + (row_dialog.editable ? 0 : 1);
    row_dialog_press(ui, *result, session, static_cast<row_button_t>(action));
}

void row_dialog_press(vuzar::ui_t& ui, query_result_t& result, query_session_t& session, row_button_t button) {
    const int64_t p = clamped_row(session, result);
    switch (button) {
        case row_button_t::CLOSE:
            vuzar::dialog_close(ui, row_dialog.dialog);
            row_dialog.session = nullptr;
            break;
        case row_button_t::PRIMARY:
            if (edit_in_flight(session)) {
                if (tab_t* tab = open_tab_with_id(session.tab_id)) cancel_command(*tab);
            } else if (row_dialog_look(session, result).reload_mode) {
                reload_edited_row(session);
            } else {
                std::vector<std::string> texts;
                for (const vuzar::edit_t& draft : row_dialog.drafts) texts.push_back(draft.bytes);
                send_row_edit(session, result, p, texts);
            }
            break;
        case row_button_t::NEXT:
        case row_button_t::PREVIOUS:
            session.dialog_row = p + (button == row_button_t::NEXT ? 1 : -1);
            session.edit_refusal.clear();
            break;
    }
}

void use_row_dialog() {
    grid_hooks.open_result_row = [](vuzar::ui_t& ui, query_session_t& session, query_result_t&, int64_t row) {
        open_result_row(ui, session, row);
    };
    query_pane_parts.update_result_row = update_result_row;
    query_pane_parts.build_result_row = build_result_row;
}

}  // namespace vornel
