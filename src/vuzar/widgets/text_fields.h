// The text field: the kit's one editing control, one line (filters, dialog fields, rename boxes,
// the password field) or multiline with wrapped lines, a scrollbar, ghost lines and automatic
// indentation. Everything it shows and edits lives in the caller's edit_t; the kind keeps no
// widget memory and is rebuilt every frame from its arguments and the edit.
//
// The edit is the control's memory, read by the next frame's input: it must stay valid (and not
// move) until that input has ended.
//
// Files: text_fields.cpp (building, focus sessions, reverting, the clear button),
// text_fields_layout.cpp (wrapping, line and caret geometry, the caret blink),
// text_fields_input.cpp (keys, mouse, clipboard), text_fields_draw.cpp (drawing, frame key),
// text_fields_indent.cpp (indentation rules).
//
// Callers: every filter, dialog field, rename box, find box and the connection form build it; the
// number field reuses its slots; the input layer calls the slots. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vuzar/edit/edit.h"
#include "vuzar/edit/words.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

extern const widget_kind_t TEXT_FIELD_KIND;
extern const widget_kind_t FIELD_CLEAR_KIND;

// Seen flag of a focused field whose caret is in the blink's on phase.
inline constexpr uint32_t SEEN_CARET_SHOWN = 1;

// Text longer than this is measured, hit and drawn through its x-position marks.
inline constexpr int64_t FIELD_LONG_TEXT = 1024;

// Told of the bytes of every text the field measures (wrapping, widths, marks, hit tests);
// budgets and benchmarks count with it. Null when nobody listens.
extern void (*text_field_measure_hook)(int64_t bytes);

// The numbered children of a field's id.
inline constexpr int64_t FIELD_TEXT_BOX = 7;
inline constexpr int64_t FIELD_LABEL = 8;
inline constexpr int64_t FIELD_ICON = 9;
inline constexpr int64_t FIELD_CLEAR_BOX = 10;
inline constexpr int64_t FIELD_CLEAR_BUTTON = 11;

// ---- Building ----------------------------------------------------------------------------------

// Builds a field. Stops with "a password field is one line", "ghost lines are a multiline
// field's", "a multiline field wraps by words", "a password field shows dots, which take no runs"
// or "a text field's runs change colours only: its caret math is per letter in its own font".
// height is a one-line field's in UI units (0 or less: the line height plus 12); max_characters
// below 0 keeps the edit's limit; ink with alpha below 0 takes the theme's colours. Reports code
// 8 (submitted) under id for Enter in a one-line field, and code 1 under the clear button.
void text_field_base(ui_t& ui, const widget_kind_t& kind, id_t id, edit_t& edit, bool multiline,
                     boxel_sizing_t height_sizing, font_t* font, const text_options_t& options, bool enabled,
                     int32_t border_mark, std::string_view placeholder, boxel_sizing_t width_sizing, float height,
                     std::string_view label, std::string_view icon, bool clear_button, int64_t max_characters,
                     bool password, bool keeps_tab_keys, bool bordered, color_t ink, bool enter_commits,
                     std::span<const text_run_t> runs, bool keeps_tab_characters, std::string_view name,
                     const control_t& control, bool auto_indent, const indent_rules_t& indent_rules,
                     const text_ghost_t& ghost);
// The same with the kind "text field" and the default control.
void text_field(ui_t& ui, id_t id, edit_t& edit, bool multiline, boxel_sizing_t height_sizing, font_t* font,
                const text_options_t& options, bool enabled, int32_t border_mark, std::string_view placeholder,
                boxel_sizing_t width_sizing, float height, std::string_view label, std::string_view icon,
                bool clear_button, int64_t max_characters, bool password, bool keeps_tab_keys, bool bordered,
                color_t ink, bool enter_commits, std::span<const text_run_t> runs, bool keeps_tab_characters,
                bool auto_indent, const indent_rules_t& indent_rules, const text_ghost_t& ghost, std::string_view name);
// A bordered one-line field with the search icon and a clear button.
void search_field(ui_t& ui, id_t id, edit_t& edit, std::string_view placeholder, font_t* font, bool enabled,
                  int32_t border_mark, int64_t max_characters, boxel_sizing_t width_sizing, float height,
                  bool keeps_tab_keys, std::string_view name);
// The text field's default control: enabled, focused on a press, the left button, a typing box.
control_t text_field_control();

// ---- Focus sessions and reverting --------------------------------------------------------------

// Adopts a focus session: a session other than the edit's forgets the undo steps and the Escape
// text (nothing to revert yet).
void text_field_session(edit_t& edit, uint64_t session);
// The focus that keys come back to: under a popup that saved it (nothing focused, or a focused
// control that keeps its opener's focus), the saved focus; else the current one.
std::pair<id_t, uint64_t> p_focus_given_back(const input_t& input);
// A dialog's cancel: puts the focused field's Escape text back when the field was edited in this
// focus session. True when it did (the cancel is spent); false otherwise.
bool focus_revert_draft(ui_t& ui);

// The clear button's slots: a press clears the owning field (one undo step) and focuses it; the
// activate key only reports.
bool field_clear_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
bool field_clear_key(ui_t& ui, const control_t& control, const platform_event_t& event);

// ---- Layout (text_fields_layout.cpp) -----------------------------------------------------------

// The field shows bullets in place of letters: a password field, or one with masked ranges.
bool p_field_masks(const edit_t& edit);
// The text as shown for a byte range: the slice, with one bullet per character in place of every
// character of a password field and every masked character.
std::string text_field_shown(const edit_t& edit, int64_t from, int64_t to);
// The x-position marks of a long text, rebuilt when stale; empty for a password field and for
// texts of 1024 bytes or less.
std::span<const boxel_mark_t> text_field_marks(edit_t& edit);
float text_field_measure(edit_t& edit, int64_t from, int64_t to);
// The bytes measuring from the nearest mark (or from `from` without marks) to `to` takes.
int64_t p_measured_bytes(std::span<const boxel_mark_t> marks, int64_t from, int64_t to);
void text_field_count_measured(int64_t bytes);
// The width of a range, less the letter spacing when it ends at the text end and is not empty.
float text_field_caret_x(edit_t& edit, int64_t from, int64_t to, int64_t text_end);
float text_field_fit_width(edit_t& edit);
float text_field_label_width(font_t* font, std::string_view text, float letter_spacing);
float text_field_aligned_x(const edit_t& edit, float width);
float text_field_single_x(edit_t& edit);
float text_field_line_x(const edit_t& edit, int64_t line);
rect_t text_field_caret_rect_at(edit_t& edit, rect_t field, int64_t offset);
// How far the ghost block pushes the lines at or below it.
float text_field_ghost_height(const edit_t& edit);

// What text_field_wrap_paragraphs wraps with.
struct text_field_wrap_state_t {
    std::string_view text;
    font_t* font = nullptr;
    text_options_t options;
    float space_width = 0;
    float line_height = 0;
};
text_field_wrap_state_t text_field_wrap_state(const edit_t& edit, std::string_view text);
void text_field_wrap(edit_t& edit, float width);
void text_field_wrap_paragraphs(const text_field_wrap_state_t& state, int64_t from, int64_t to, float width,
                                std::vector<boxel_line_t>& lines);
void text_field_wrap_ghost(edit_t& edit, float width);
// The multiline text box's measure procedure (data: the edit).
float text_field_lines_height(ui_t& ui, id_t id, float width, void* data);
struct line_span_t {
    int64_t first = 0;
    int64_t last = -1;
};
line_span_t text_field_lines_shown(const edit_t& edit, rect_t clip);
// Whether a caret blinking since blink_start shows now; asks for a frame at the next change.
bool caret_visible(double blink_start);
void text_field_layout_end(ui_t& ui, widget_record_t& record);
// The word (or paragraph) around an offset; a password field's whole text.
edit_bounds_t bounds(std::string_view text, edit_select_by_t select_by, int64_t offset, bool password);

// ---- Input (text_fields_input.cpp) -------------------------------------------------------------

enum class field_action_t : uint8_t { CUT = 0, COPY = 1, PASTE = 2, SELECT_ALL = 3, UNDO = 4, REDO = 5 };

bool text_field_key(ui_t& ui, const control_t& control, const platform_event_t& event);
bool text_field_edit_key(ui_t& ui, const control_t& control, edit_t& edit, const platform_event_t& event);
bool field_act(edit_t& edit, field_action_t action, uint64_t session);
struct field_step_t {
    int64_t target = 0;
    bool single = false;  // one character
};
field_step_t text_field_step(const edit_t& edit, bool backward, uint8_t extras);
bool text_field_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
void caret_to_mouse(ui_t& ui, edit_t& edit, bool extend, int64_t clicks);
void text_field_focus(ui_t& ui, const control_t& control, int32_t reason);

// ---- Drawing (text_fields_draw.cpp) ------------------------------------------------------------

void draw_text_field(ui_t& ui, widget_record_t& record, rect_t rect);
void text_field_text(ui_t& ui, widget_record_t& label, rect_t rect);
bool text_field_frame_key(const widget_record_t& record, key_bytes_t& key);
void text_field_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);

// ---- Indentation rules (text_fields_indent.cpp) ------------------------------------------------

struct text_range_bytes_t {
    int64_t from = 0;
    int64_t to = 0;
};
// The leading spaces and tabs of the range.
text_range_bytes_t indent_of(std::string_view text, int64_t from, int64_t to);
// The range without its indentation and trailing spaces and tabs.
text_range_bytes_t body_of(std::string_view text, int64_t from, int64_t to);
bool opens(const indent_rules_t& rules, std::string_view body);
bool heads(const indent_rules_t& rules, std::string_view body);
// The indentation of the line after the newline at n.
std::string text_field_new_line_indent(const edit_t& edit, std::string_view text, int64_t n);
// Before a typed closing character: selects one step of indentation before the caret.
void text_field_outdent(edit_t& edit);

}  // namespace vuzar
