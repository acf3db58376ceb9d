// Display rows and word wrap. Without wrap every line is one row and the editor measures line
// widths (under a per-frame budget) for its horizontal scroll extent; with wrap a line breaks
// into rows that fit the width, after spaces (U+0020 only). A splice re-wraps from one row
// before the edit to where the new rows meet the old ones again. Also the maps between offsets,
// rows and x.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editor/module.h"
#include "editor/text.h"
#include "vuzar/draw/rect.h"

namespace vornel {

// Letters looked up by wrapping since the process started (benchmarks and tests read it).
extern int64_t editor_wrap_letters;

// Rows for the font and wrap width (0 or less, or no font: one row per line); nothing when
// they are current.
void layout_editor_rows(editor_t& editor, vuzar::font_t* font, float width);
// Appends the row starts of a line from `start`. With reusable rows (old starts, to be shifted
// by delta) it stops at the first new row start that meets one and returns its index; else -1.
int64_t add_line_rows(const editor_t& editor, std::vector<int64_t>& rows, int64_t line, int64_t start,
                      vuzar::font_t* font, float width, std::span<const int64_t> reusable, int64_t delta);

// What splice_text tells the rows and widths: the edited range, the old lines holding its ends,
// the line feeds inserted, the size change and the old line count.
struct row_splice_t {
    int64_t from = 0;
    int64_t to = 0;
    int64_t first = 0;
    int64_t last = 0;
    int64_t h = 0;
    int64_t delta = 0;
    int64_t old_lines = 0;
};
void splice_rows(editor_t& editor, const row_splice_t& splice);
void splice_widths(editor_t& editor, int64_t first, int64_t last, int64_t h, int64_t old_lines);

// The row's start and end (before a line feed that ends its line; the text end for the last).
line_span_t p_row_range(const editor_t& editor, int64_t row);
// The last row of the offset's line starting at or before it.
int64_t p_display_row_at(const editor_t& editor, int64_t offset);
struct row_x_t {
    double x = 0;
    bool exact = true;
};
row_x_t row_x_at(editor_t& editor, vuzar::font_t* font, int64_t row, int64_t offset);
// The slice of a row visible in the clip when its text starts at window x text_left.
struct row_view_t {
    int64_t start = 0;
    double x = 0;
    int64_t end = 0;
};
row_view_t row_view(editor_t& editor, vuzar::font_t* font, int64_t row, const vuzar::rect_t& clip, double text_left);
double row_view_x(editor_t& editor, vuzar::font_t* font, int64_t row, const row_view_t& view, int64_t offset);
double row_width(editor_t& editor, vuzar::font_t* font, int64_t row);
int64_t offset_in_display_row(editor_t& editor, vuzar::font_t* font, int64_t row, double x);
// An offset at the end of a row that ends at a wrap point moves back one character, so a click
// past a wrapped row's end stays on that row.
int64_t p_wrapped_row_end(const editor_t& editor, int64_t row, int64_t offset);
struct point_t {
    double x = 0;
    double y = 0;
};
// The offset under a window point; origin is the text box's top-left corner as laid out.
int64_t editor_offset_at(editor_t& editor, const editor_options_t& options, point_t point, point_t origin);
// The text's left edge in the window as last laid out: 6 px into the scroll area, shifted by its
// scroll offset.
double editor_text_left(const editor_t& editor);
float editor_content_width(editor_t& editor, const editor_options_t& options);
// Measures unmeasured line widths, 256 KiB a call plus one unit a line; asks for another frame
// while lines remain.
void measure_editor_lines(editor_t& editor, vuzar::font_t* font);

}  // namespace vornel
