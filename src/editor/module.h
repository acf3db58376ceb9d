// The code editor's record and registry: every editor of the application (a query tab's SQL, a
// schema tab's CREATE and review texts, a definition tab's text) is one editor_t kept in one
// table under an id string the host makes ("edit#<tab>"). Hosts never hold an editor: they
// name it in every call, and the editor is made the first time an operation gets it. Queries
// that only find (editor_text, editor_version, the selection and undo questions) never make one
// and answer neutrally for a missing id.
//
// Callers: the application core and tabs (text, history, forgetting), the query pane and find
// bar (selection, replace), the activity status (caret position), the schema tab. UI thread
// only; nothing is locked.
//
// Files: module.cpp (registry and these operations), text.cpp (the byte store, the one splice
// and the undo history), layout.cpp (display rows, word wrap, line widths), marks.cpp (x marks
// of long lines), options.h (what a host passes every frame).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/offsets.h"
#include "editor/options.h"
#include "editor/shared_text.h"
#include "viveverezo/cache.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/boxel/text_cache.h"
#include "vuzar/edit/edit.h"
#include "zevod/sql_stream.h"

namespace vuzar {
struct font_t;
struct ui_t;
}  // namespace vuzar

namespace vornel {

// One undoable change: the bytes `change.removed` at `change.at` were replaced by
// `change.inserted`, with the caret and anchor before and after.
struct undo_step_t {
    vuzar::edit_replacement_t change;
    int64_t cursor_before = 0;
    int64_t anchor_before = 0;
    int64_t cursor_after = 0;
    int64_t anchor_after = 0;
};

// The x marks of one line longer than 1024 bytes; the first mark is always {0, 0, 0}.
struct line_marks_t {
    int64_t line = 0;
    std::vector<vuzar::boxel_mark_t> marks;
};

// What the SQL scanner of an editor reads (syntax.cpp): its language, rules and table names, and
// scratch lists reused chunk after chunk.
struct syntax_state_t {
    editor_language_t language = editor_language_t::PLAIN;
    std::vector<std::string_view> tables;  // views of the editor's highlight_tables
    zevod::sql_rules_t rules;
    std::vector<zevod::sql_stream_token_t> found;
    std::vector<zevod::sql_mark_t> cuts;
};

// A stand-alone lexing cache of one stretch of the text, lexed as if it were a whole text: the
// provisional colours of a stretch the main cache has not reached yet.
struct stretch_lex_t {
    int64_t from = 0;
    int64_t to = 0;
    int64_t version = 0;  // the editor's version when made
    bool asked = false;   // used during the current frame
    viveverezo::lighter_cache_t cache;
};

// The last statement at the caret, current while version, cursor and revision still hold.
struct statement_memo_t {
    int64_t version = -1;
    int64_t cursor = 0;
    uint64_t revision = 0;
    int64_t start = 0;
    int64_t count = 0;
    int64_t times = 0;
    bool times_known = false;
};

// Find counting (matches.cpp): counts of matches before positions, kept across edits.
struct match_checkpoint_t {
    int64_t at = 0;      // never inside a counted match
    int64_t before = 0;  // matches counted before at
};
struct match_count_t {
    std::string needle;
    std::vector<match_checkpoint_t> checkpoints;  // sorted by at; the first is {0, 0}
    int64_t right = 0;                            // leading checkpoints exact for the current text
    int64_t budget = 262144;                      // bytes scanned per call
    int64_t checkpoint_bytes = 65536;             // least distance of checkpoints set after a match
};

struct editor_t {
    std::string text;  // UTF-8
    int64_t cursor = 0;
    int64_t anchor = 0;          // the selection runs between anchor and cursor
    shifted_offsets_t lines{0};  // start of each line: 0, then one after every line feed
    int64_t version = 0;         // raised by every splice and by set_editor_text
    // Line widths for the horizontal scroll extent (layout.cpp).
    float widest_line = 0;
    bool widest_gone = false;        // the widest line was edited away: search line_widths again
    std::vector<float> line_widths;  // -1: not measured yet
    int64_t widest_count = 0;
    int64_t measure_from = 0;
    int64_t widths_unmeasured = 0;  // entries of line_widths still -1: measuring stops when none are
    bool widths_valid = false;
    vuzar::font_t* widths_font = nullptr;
    // Lexing.
    viveverezo::lighter_cache_t highlight;
    int64_t lex_bytes_left = 524288;
    int64_t lex_unfinished = 0;  // stretches drawn in provisional colours so far: the frame key's lexing progress
    std::vector<stretch_lex_t> highlight_views;
    syntax_state_t highlight_context;
    std::vector<std::string> highlight_tables;  // the editor's copies of the table names
    uint64_t highlight_revision = 0;
    statement_memo_t statement;
    match_count_t matches;
    // Completion (completion.cpp).
    bool completion_open = false;
    bool completion_forced = false;     // requested, not opened by typing
    int64_t completion_word_start = 0;  // where the word being completed starts
    std::vector<suggestion_t> completion_shown;
    struct {
        uint64_t frame = 0;
        int64_t version = -1;
        int64_t cursor = -1;
    } completion_shown_for;
    // Display rows (layout.cpp).
    shifted_offsets_t rows;         // start of each display row
    shifted_offsets_t row_of_line;  // index in rows of each line's first row
    int64_t rows_version = -1;
    vuzar::font_t* rows_font = nullptr;  // none: one row per line
    float rows_width = 0;                // 0 or less: no wrapping
    // Undo history (text.cpp).
    std::vector<undo_step_t> undo;  // oldest first
    int64_t undo_index = 0;         // steps before it can be undone, from it on redone
    double last_edit = 0;           // time_now of the last replacement; 0 after undo or redo
    // The chunks its snapshots share (shared_text.cpp), kept once one was asked for.
    shared_text_t shared;
    double last_activity = 0;
    double preferred_x = -1;
    bool reveal_x = false;
    // Long lines (marks.cpp).
    std::vector<line_marks_t> long_lines;  // sorted by line
    vuzar::font_t* marks_font = nullptr;
    bool drag_words = false;
    bool drag_lines = false;
    int64_t drag_start = 0;
    int64_t drag_end = 0;
    bool read_only = false;
    vuzar::scroll_t scroll;
    int64_t scroll_to_line = -1;
};

// ---- Registry ---------------------------------------------------------------------------------

// The editor of the id, made with its initial values when missing.
editor_t& editor_state(std::string_view id);
void forget_editor(std::string_view id);
// The editor of the id, or none; never makes one.
editor_t* find_editor(std::string_view id);
bool editor_exists(std::string_view id);
// The ids of the editor's parts: 100 gutter, 101 scroll area, 102 text box, 103 completion list.
vuzar::id_t p_editor_part_id(std::string_view id, uint32_t part);
vuzar::id_t p_editor_text_id(std::string_view id);
// Whether the control has the focus, or, while the command palette is open, had it before.
bool command_focused(const vuzar::ui_t& ui, vuzar::id_t control);
// The id of the first editor whose text box is command_focused; empty when none.
std::string_view focused_editor(const vuzar::ui_t& ui);

// ---- Text ---------------------------------------------------------------------------------------

// A fresh text: caret at the start, no history, the lexing cache reset.
void set_editor_text(std::string_view id, std::string_view text);
// The whole text as one undoable step touching only the part that differs (cut at character
// starts); an equal text changes nothing.
void replace_editor_text(std::string_view id, std::string_view text);
// Replaces the selection as one undoable step; the caret lands after the inserted text.
void insert_editor_text(std::string_view id, std::string_view text);
std::string_view editor_text(std::string_view id);  // valid until the editor changes
int64_t editor_version(std::string_view id);

// ---- Selection and caret ------------------------------------------------------------------------

void select_editor_text(std::string_view id, int64_t anchor, int64_t cursor);
// Selects line `line` (from 1, clamped) to its end before the line feed and focuses the text box.
void select_editor_line(vuzar::ui_t& ui, std::string_view id, int64_t line);
// The selected bytes; with nothing selected an empty view at the caret.
std::string_view editor_selection(std::string_view id);
bool editor_has_selection(std::string_view id);
int64_t editor_cursor_offset(std::string_view id);
struct editor_position_t {
    int64_t line = 1;    // from 1
    int64_t column = 1;  // characters from the line start, from 1
    bool exact = true;   // false: the column counts bytes past the measured part of a long line
};
editor_position_t editor_cursor_position(std::string_view id);

// ---- Undo -----------------------------------------------------------------------------------

bool editor_can_undo(std::string_view id);
bool editor_can_redo(std::string_view id);
bool undo_editor(std::string_view id);
bool redo_editor(std::string_view id);
struct editor_history_view_t {
    std::span<const undo_step_t> steps;
    int64_t index = 0;
};
editor_history_view_t editor_history(std::string_view id);
// Clears the history, then takes a copy of the steps when they fit the current text.
void set_editor_history(std::string_view id, std::span<const undo_step_t> steps, int64_t index);

// ---- Measuring ------------------------------------------------------------------------------------

// The height of the editor's content at a width: lays the rows out (wrapped at the width when
// the options ask for word wrap).
float measure_editor_text(float width, editor_t& editor, const editor_options_t& options);

// The display scale times the UI zoom.
float editor_scale();

}  // namespace vornel
