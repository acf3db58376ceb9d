// X marks of long lines: SQL dumps put megabytes on one line, so every line longer than 1024
// bytes keeps byte offsets about 1024 bytes apart with the x and the character count measured
// up to each; an x question measures only from the nearest mark. Marks are made lazily under
// budgets (256 KiB of a line per step, 6 ms a frame for the caret's line); past the last mark
// answers are estimates, flagged, and become exact in a later frame.
#pragma once

#include <cstdint>
#include <span>

#include "editor/module.h"

namespace vornel {

// The monotonic clock the caret's line is measured against (not the UI clock, which a UI
// script may freeze); tests step their own.
extern int64_t (*editor_monotonic_ns)();

inline constexpr int64_t LONG_LINE_BYTES = 1024;
inline constexpr int64_t MARKS_STEP_BYTES = 262144;

// The first entry of long_lines whose line is at or after `line`.
int64_t p_long_line_slot(const editor_t& editor, int64_t line);
// The line's marks (made with the first mark when missing), or null for a line of 1024 bytes or
// less. Another font than marks_font forgets every mark first.
std::vector<vuzar::boxel_mark_t>* long_line_marks(editor_t& editor, vuzar::font_t* font, int64_t line);
void forget_line_marks(editor_t& editor);
// Keeps the entries valid across a splice: first and last are the old lines holding the edit,
// h the line feeds inserted, the columns the edit's offsets from line first's start.
void splice_line_marks(editor_t& editor, int64_t first, int64_t last, int64_t h, int64_t from_column, int64_t to_column,
                       int64_t inserted);
// Extends the line's marks towards the offset by at most budget bytes; whether they reach it.
bool measure_line_to(editor_t& editor, vuzar::font_t* font, int64_t line, int64_t offset, int64_t budget);
// The line's marks, completed first when no more than 256 KiB remain past the last one.
std::span<const vuzar::boxel_mark_t> near_marks(editor_t& editor, vuzar::font_t* font, int64_t line);

struct x_answer_t {
    double x = 0;
    bool exact = true;
};
struct offset_answer_t {
    int64_t offset = 0;
    bool exact = true;
};
struct letters_answer_t {
    int64_t letters = 0;
    bool exact = true;
};
// The x of an offset on its line (clamped into it), estimated past the last mark.
x_answer_t line_x_at(editor_t& editor, vuzar::font_t* font, int64_t line, int64_t offset);
// The offset at x on the line, kept within low..high.
offset_answer_t line_offset_at_x(editor_t& editor, vuzar::font_t* font, int64_t line, int64_t low, int64_t high,
                                 double x);
// An exact hit test over from..to, measured piece by piece without marks.
int64_t offset_at_x(editor_t& editor, vuzar::font_t* font, int64_t from, int64_t to, double x);
// Characters from the line's start to the offset; bytes past 2 KiB beyond the nearest mark count
// one each and the answer is then not exact.
letters_answer_t p_line_letters_before(const editor_t& editor, int64_t line, int64_t offset);
// Completes the caret line's marks within 6 ms of the monotonic clock, then asks for a frame.
void measure_caret_line(editor_t& editor, vuzar::font_t* font);

}  // namespace vornel
