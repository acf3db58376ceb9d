// The connection dialogs as a whole: the frame's one update and one build for all of them
// (unlock, master password and its no-password question, the connection form, the removal
// confirmation, the database chooser), the form parts they share, and the seams through which
// the window, the commands and start-up reach them.
//
// Callers: the window shell (update and build, once a frame), start-up (use_connection_dialogs
// before the vault is opened). UI thread only.
#pragma once

#include <span>
#include <string_view>

#include "vuzar/theme/color.h"
#include "vuzar/widgets/dialogs.h"
#include "vuzar/widgets/form.h"

namespace vuzar {
struct ui_t;
struct edit_t;
struct font_t;
}  // namespace vuzar

namespace vornel {

// The connection form's dialog ("conns/edit") and the one form_t every connection dialog uses
// in turn.
extern vuzar::dialog_t connection_dialog;
extern vuzar::form_t connection_dialogs_form;

// ---- The frame -----------------------------------------------------------------------------------

// Every dialog's answers, in this order: unlock, master password, the no-password question, the
// connection form (only while open), the removal confirmation, the database chooser.
void update_connection_dialogs(vuzar::ui_t& ui);
// Every open dialog's layout, in the same order.
void build_connection_dialogs(vuzar::ui_t& ui);
// The connection form's own input (a stretch of update_connection_dialogs).
void update_connection_form(vuzar::ui_t& ui);
void build_connection_form(vuzar::ui_t& ui);

// Fills the window's, the commands' and start-up's seams with the dialogs; before the commands
// are registered and after the Data sources pane's seams, whose commands these join.
void use_connection_dialogs();
// "sources.choose-databases", "sources.edit" and "sources.remove" (commands.cpp).
void register_connection_dialog_commands(vuzar::ui_t& ui);

// ---- Shared form parts ---------------------------------------------------------------------------

// A dialog of that width (UI units) and script name, closed by its close button and Escape.
vuzar::dialog_options_t connection_dialog_options(float width, std::string_view script_name);

// Opens the dialog body (padding 12, gap 20) and the shared form under the id; gives the UI font.
vuzar::font_t* connection_form_begin(vuzar::ui_t& ui, std::string_view form_id);
void connection_form_end(vuzar::ui_t& ui);
// A labelled row with one single-line field; its script name is the field id after the last
// slash. width in UI units, 0 to fill the row.
void connection_field_row(vuzar::ui_t& ui, std::string_view row_id, std::string_view label, std::string_view field_id,
                          vuzar::edit_t& edit, std::string_view ghost, vuzar::font_t* font, float width, bool password);
// A label-less note row in the small font; a colour with alpha 0 takes the form's hint tone.
void connection_form_note(vuzar::ui_t& ui, std::string_view note_id, std::string_view text, vuzar::color_t color,
                          std::string_view script_name);
// The footer with right-aligned buttons (the first rightmost); presses report code 2 with the
// button's index under the footer id.
void connection_form_footer(vuzar::ui_t& ui, std::string_view footer_id, std::span<const std::string_view> labels,
                            std::span<const bool> enabled, std::string_view script_name);
// The footer's pressed button this frame, -1 for none.
int64_t p_footer_pressed(const vuzar::ui_t& ui, std::string_view footer_id);

}  // namespace vornel
