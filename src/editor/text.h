// An editor's bytes, line starts and undo history. Every change of the text ends in
// splice_text, which updates the bytes and then, in place and in a fixed order, the line
// starts, the lexing cache, the long-line marks, the display rows and the line widths; so
// typing into a large text costs work near the edit only. replace_text_range puts an undo step
// in front of the splice and joins quick typing into one step.
//
// Offsets are bytes. Callers pass 0 <= from <= to <= text count; the store does not check again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "editor/module.h"

namespace vornel {

// The UI clock the history joins typing by (time_now); tests step their own.
extern double (*editor_clock)();

// ---- Lines ------------------------------------------------------------------------------------

struct line_span_t {
    int64_t start = 0;
    int64_t end = 0;
};
// The line holding the offset (the last line starting at or before it; 0 before the text).
int64_t p_line_at(const editor_t& editor, int64_t offset);
// The line's start and its line feed (or the text end for the last line).
line_span_t p_line_range(const editor_t& editor, int64_t line);
// The line's start and the next line's start (or the text end).
line_span_t p_line_span(const editor_t& editor, int64_t line);
// Line starts from scratch; the widths become invalid and the long-line marks go.
void rebuild_editor_lines(editor_t& editor);
// Makes room for a text of `needed` bytes. A text of megabytes gets an eighth more than it needs,
// in memory that prefers huge pages, so that typing into it moves its tail but never copies it
// all to grow by one letter.
void reserve_editor_text(editor_t& editor, size_t needed);

// ---- Edits ----------------------------------------------------------------------------------------

// Replaces the bytes from..to and keeps every derived structure current. No caret move, no undo.
void splice_text(editor_t& editor, int64_t from, int64_t to, std::string_view inserted);
// The undoable edit; typing joins a change that continues the newest step within 0.8 s.
void replace_text_range(editor_t& editor, int64_t from, int64_t to, std::string_view inserted, bool typing);
// Redoes the step at undo_index, or undoes the one before it.
void apply_undo_step(editor_t& editor, bool redo);
void discard_redo_steps(editor_t& editor);
// Drops the oldest steps past 1000 steps or max(8 MiB, 4 x the text or the newest step) bytes;
// the newest step always stays.
void limit_undo_history(editor_t& editor);
void clear_editor_history(editor_t& editor);
// Whether a saved history replays on the text: its undo steps backwards from index and its redo
// steps forwards each find their bytes where they say. Only views are made.
bool undo_steps_fit(std::string_view text, std::span<const undo_step_t> steps, int64_t index);

// ---- Stepping ---------------------------------------------------------------------------------------

int64_t p_next_codepoint(const editor_t& editor, int64_t at);
int64_t p_previous_codepoint(const editor_t& editor, int64_t at);
// Word bytes: ASCII letters and digits, "_" and every byte from 0x80 (non-ASCII characters).
int64_t p_word_start(const editor_t& editor, int64_t at, int64_t floor);
int64_t p_word_end(const editor_t& editor, int64_t at);
line_span_t p_word_bounds(const editor_t& editor, int64_t at);
// A line feed and the blanks that begin the caret's line, up to its first other byte or the caret.
std::string newline_with_indent(const editor_t& editor);

}  // namespace vornel
