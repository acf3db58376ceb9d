// The editing state behind every text field: the text, the caret and the selection, the undo
// history with its joining of typed steps, the text to restore on Escape, and the caches the
// field keeps for wrapping, caret marks and drawing. Every change of the text goes through
// edit_splice, which also keeps the field's wrapped lines and caret marks valid.
//
// Owners (dialogs, forms, pickers, the grid's row drafts) hold an edit_t in their own record and
// set its text with edit_set_text; the text field handles keys, the mouse, layout and drawing
// over it and changes it with the operations here; edit_destroy releases it. The replacement
// record and its joining rule are shared with the SQL editor's undo history. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vuzar/boxel/ids.h"
#include "vuzar/boxel/text_cache.h"
#include "vuzar/draw/rect.h"
#include "vuzar/text/text_types.h"
#include "vuzar/widgets/scroll.h"

namespace vuzar {

// The text field's own rules and ghost: the edit core only gives them their place and their
// initial value; the text fields (widgets/text_fields.h) own what they mean.
//
// Indentation rules of a multiline field with auto_indent. The field copies them into its edit at
// every build; assigning reuses the strings' storage, so a steady field allocates nothing.
struct indent_rules_t {
    std::string step;                  // one level of indentation; empty: no extra levels
    std::vector<std::string> opens;    // line endings after which the next line goes one deeper
    std::string closes;                // characters that close a level when typed in an indentation
    std::vector<std::string> headers;  // first words of lines whose single next line is indented
};
// A suggested text that a multiline field shows as extra lines below the line holding `at`; the
// text and runs belong to the owner for the frame (the edit keeps its own copy of the text).
struct text_ghost_t {
    std::string_view text;
    int64_t at = 0;
    std::span<const text_run_t> runs;
    float alpha = 0.5f;
    float grown = 1.0f;  // 0..1 while it grows in
};

enum class edit_step_kind_t : uint8_t { OTHER = 0, TYPING = 1, DELETING_BACKWARD = 2, DELETING_FORWARD = 3 };
enum class edit_select_by_t : uint8_t { CHARACTER = 0, WORD = 1, PARAGRAPH = 2 };

struct edit_replacement_t {
    int64_t at = 0;
    std::string removed;
    std::string inserted;
};

struct edit_step_t {
    edit_replacement_t replacement;
    int64_t caret = 0;        // before the step; undo restores it
    int64_t select_from = 0;  // likewise
    edit_step_kind_t kind = edit_step_kind_t::OTHER;
};

// What a field's lines were wrapped for, and the byte range of the current text that changed
// since (the field wraps again only the paragraphs that touch it).
struct edit_wrap_t {
    float width = 0;
    uint64_t font_id = 0;  // 0: not wrapped yet
    text_options_t options;
    int64_t count = 0;
    bool edited = false;
    int64_t edited_from = 0;
    int64_t edited_to = 0;
};

struct edit_marks_t {
    std::vector<boxel_mark_t> marks;
    uint64_t changes = 0;  // the edit's changes for which the marks are valid
    uint64_t font_id = 0;
    float letter_spacing = 0;
};

// The most undo steps kept; the oldest goes first.
inline constexpr int64_t EDIT_UNDO_STEPS = 200;

struct edit_t {
    std::string bytes;        // UTF-8
    int64_t caret = 0;        // a character start
    int64_t select_from = 0;  // the selection lies between it and the caret
    bool multiline = false;
    uint64_t changes = 0;      // one per splice
    uint64_t set_changes = 0;  // changes right after the last edit_set_text
    uint64_t laid_out_changes = 0;
    int64_t laid_out_caret = -1;
    scroll_t scroll;
    edit_select_by_t select_by = edit_select_by_t::CHARACTER;
    int64_t select_by_start = 0;
    int64_t select_by_end = 0;
    bool read_only = false;
    std::vector<boxel_line_t> lines;
    edit_wrap_t wrap;
    std::vector<boxel_line_t> spare_lines;
    edit_wrap_t spare_wrap;
    edit_marks_t marks;
    rect_t text_rect;
    float line_height = 0;
    font_t* font = nullptr;
    double blink_start = 0;
    int64_t max_characters = 0;  // 0 or less: no limit
    bool escape_keeps_focus = false;
    bool password = false;
    // Byte ranges [first, second) shown as one bullet per letter, each letter whose first byte
    // lies in one: a secret inside a longer one-line text. Set by the owner; ranges past the
    // text's end show nothing more.
    std::vector<std::pair<int64_t, int64_t>> masked;
    bool bordered = true;
    bool enter_commits = false;
    bool keeps_tab_characters = false;
    bool auto_indent = false;
    indent_rules_t indent_rules;
    text_options_t options;
    std::span<const text_run_t> runs;  // the owner's
    text_ghost_t ghost;
    std::string ghost_text;
    std::vector<boxel_line_t> ghost_lines;
    edit_wrap_t ghost_wrap;
    int64_t ghost_line = 0;
    std::vector<edit_step_t> undo;  // oldest first
    int64_t undo_count = 0;         // steps in effect; those after are redo steps
    bool undo_joins = false;
    std::string escape_text;
    bool escape_is_text = false;  // the Escape text is the current text; copied on the first change
    uint64_t focus_session = 0;
};

// Replaces the selection by text as an undoable step of the kind.
void edit_change(edit_t& edit, std::string_view text, edit_step_kind_t kind);
void edit_replace_selection(edit_t& edit, std::string_view text);
// edit_change after cutting the text to the room max_characters leaves.
void edit_insert(edit_t& edit, std::string_view text, edit_step_kind_t kind);
// Replaces the bytes from start to end; no undo step. The caret lands after the new bytes.
void edit_splice(edit_t& edit, int64_t start, int64_t end, std::string_view text);
bool edit_undo(edit_t& edit);
bool edit_redo(edit_t& edit);
// Merges a replacement of start..end (removed) by inserted into r when it continues it.
bool edit_replacement_join(edit_replacement_t& r, int64_t start, int64_t end, std::string_view removed,
                           std::string_view inserted);
void edit_wrap_edited(edit_wrap_t& wrap, int64_t start, int64_t end, int64_t inserted_count);
void edit_step_free(edit_step_t& step);
void edit_undo_forget(edit_t& edit);
void edit_set_text(edit_t& edit, std::string_view text);
// Moves the caret; anchor -1 leaves no selection.
void edit_set_caret(edit_t& edit, int64_t caret, int64_t anchor);
// The character start of the offset clamped to the text.
int64_t at(std::string_view text, int64_t offset);
float edit_p_line_height(const edit_t& edit);
void edit_escape_take(edit_t& edit);
bool edit_p_draft(const edit_t& edit);
void edit_revert(edit_t& edit);
void edit_destroy(edit_t& edit);

}  // namespace vuzar
