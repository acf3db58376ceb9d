// The editor as a widget: an outer row holding the line-number gutter and a scroll area with the
// text canvas, which is also the mouse box that takes presses, drags, the focus and typing. Both
// canvases draw later, while the frame's draw list is made, from one record the build leaves in
// the frame's storage; only the rows in view are drawn, and only they and 40 rows around them
// are asked of the lexing cache.
//
// Callers: the query pane, the definition pane and the schema tab build an editor with the id
// and options they gave update_editor earlier in the frame. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/module.h"
#include "editor/syntax.h"
#include "vuzar/draw/rect.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

// What the build hands the draw procedures and the measure: the editor's id and the host's
// options of this frame (their spans point into the host's storage, which outlives the frame).
struct editor_draw_t {
    std::string_view id;  // frame storage
    editor_options_t options;
};

void build_editor(vuzar::ui_t& ui, std::string_view id, const editor_options_t& options);

// The gutter's width: 46 px, or the line count written in the small font plus 18 px.
float editor_gutter_width(const editor_t& editor, const editor_options_t& options);

void draw_editor_line_numbers(vuzar::ui_t& ui, vuzar::id_t box, vuzar::rect_t rect, void* record);
// Hover tips of the problem lines in view, inside the gutter.
void build_editor_line_tips(vuzar::ui_t& ui, editor_t& editor, const editor_options_t& options, float gutter_width,
                            vuzar::id_t gutter);
void draw_editor_text(vuzar::ui_t& ui, vuzar::id_t box, vuzar::rect_t rect, void* record);

// How a line shows its problems: 0 none, 1 error, 2 warning. Lines from 1.
struct problem_lines_t {
    std::vector<std::pair<int64_t, uint8_t>> lines;  // sorted by line, one entry a line
    uint8_t kind(int64_t line) const;
};
problem_lines_t p_problem_lines(std::span<const editor_problem_t> problems, int64_t line_count);

// The rows of the text canvas at canvas_top that the scroll area shows; none (first > last)
// without rows.
struct row_range_t {
    int64_t first = 0;
    int64_t last = -1;
};
row_range_t p_visible_rows(const editor_t& editor, float line_height, float canvas_top);
// The stretches to colour for the visible rows: rows 40 above and below, long rows only in view
// and around what shows of them, stretches closer than 64 KiB merged.
std::vector<text_stretch_t> p_editor_stretches(editor_t& editor, vuzar::font_t* font, row_range_t visible,
                                               double text_left);

// Rows whose text was drawn since the process started (tests and benchmarks read it).
extern int64_t editor_rows_drawn;

}  // namespace vornel
