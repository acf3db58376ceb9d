// What the editor does with keys and the selection: the line commands that work on whole lines
// of the selection (comments, duplicating, moving, unindenting), the key table of the text box,
// typing, deleting, copying and vertical caret moves.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "editor/module.h"
#include "vuzar/input/key_lookup.h"

namespace vornel {

// ---- Line commands --------------------------------------------------------------------------

struct line_block_t {
    int64_t first = 0;  // 0-based lines
    int64_t last = 0;
    int64_t start = 0;  // the first line's start
    int64_t end = 0;    // the last line's end before its line feed
};
// The lines the selection touches; a selection ending right after a line feed stops before
// the next line.
line_block_t p_selected_editor_lines(const editor_t& editor);

void toggle_line_comments(editor_t& editor, std::string_view prefix);
void duplicate_lines(editor_t& editor);
void move_selected_lines(editor_t& editor, int direction);
void unindent_editor_lines(editor_t& editor);

// The commands' wrappers: a read-only editor is left alone.
void toggle_editor_comments(std::string_view id);
void duplicate_editor_lines(std::string_view id);

// ---- Keys and the selection -------------------------------------------------------------------

// The clipboard the editor copies to and pastes from (the platform's, or a script run's); tests
// put their own.
extern void (*editor_clipboard_set)(std::string_view text);
extern std::string (*editor_clipboard_get)();

// Whether the editor with this id still takes the keys typed at it: false once its host shows
// another (another tab made active). The host sets it; by default every editor does.
extern bool (*editor_keeps_keys)(std::string_view id);

// Extends the selection to an offset under the mouse by characters, words or whole lines, as
// the press that began the drag chose.
void drag_editor_selection(editor_t& editor, int64_t offset);
void copy_editor_selection(editor_t& editor);
void delete_editor_selection(editor_t& editor);
// Replaces the selection; joins with the previous typing only when asked and nothing was selected.
void type_editor_text(editor_t& editor, std::string_view text, bool joins);
// Moves the caret by display rows keeping its x (preferred_x); the anchor is the caller's.
void move_cursor_lines(editor_t& editor, vuzar::font_t* font, int64_t delta);

// The text box's key events of this frame, in order. Returns none when a command a key ran
// forgot the editor (its tab closed): the caller must stop using it.
editor_t* handle_editor_keys(vuzar::ui_t& ui, editor_t& editor, std::string_view id, const editor_options_t& options);

// The host's per-frame update: options, highlighting, keys, completion, rows and scrolling.
// Returns whether the text changed.
bool update_editor(vuzar::ui_t& ui, std::string_view id, const editor_options_t& options);

}  // namespace vornel
