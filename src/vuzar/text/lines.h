// Wrapped text outside and inside the layout: wrapping a text to a width through the layout's
// text cache (wrap_lines, measure_text_wrapped), the laid-out lines of a text box and drawing
// them (p_text_lines ... draw_text_lines), and the text geometry of an edit box (edit_text_area,
// edit_text_width, edit_line_at_y).
//
// Callers: labels, tooltips and dialogs that size wrapped text, the drawing of text boxes, and
// the text fields over an edit_t. UI thread only.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/draw/rect.h"
#include "vuzar/edit/edit.h"
#include "vuzar/text/text_run.h"

namespace vuzar {

struct text_wrapped_t {
    std::vector<boxel_line_t> lines;
    float line_height = 0;
    float top_inset = 0;                  // centres the letters in lines taller than the font's
    text_options_t options;               // as used: the font's id, WORDS or ANYWHERE
    std::span<const boxel_mark_t> marks;  // long texts only; valid until the cache adds an entry
};

// Wraps a text to a width (never below its widest unbreakable word) through the layout's cache.
text_wrapped_t wrap_lines(boxel_t& boxel, font_t* font, std::string_view text, float width,
                          const text_options_t& options);
// The height (lines x line height) and the widest line of the wrapped text.
text_size_t measure_text_wrapped(boxel_t& boxel, font_t* font, std::string_view text, float width,
                                 const text_options_t& options);

// The laid-out lines of one text box.
struct text_lines_t {
    rect_t rect;
    std::span<const boxel_line_t> lines;  // a view into boxel_t::lines
    std::span<const boxel_mark_t> marks;
    float top = 0;
    float line_height = 0;
    text_align_t align = text_align_t::LEFT;
    float letter_spacing = 0;
};

text_lines_t p_text_lines(const boxel_t& boxel, int64_t box);
// How far a line's letters may reach outside its line box.
float p_text_reach(const text_lines_t& lines);

struct text_line_place_t {
    rect_t rect;
    bool shows = false;  // touches the clip
    bool below = false;  // lies wholly below the clip
};
text_line_place_t p_text_line(const text_lines_t& lines, int64_t index, float y, rect_t clip);

struct text_lines_start_t {
    int64_t index = 0;
    float y = 0;
};
// The first line worth drawing in the clip and its top.
text_lines_start_t p_text_lines_start(const text_lines_t& lines, rect_t clip);

void draw_text_lines(font_t* font, std::string_view text, const text_lines_t& lines, color_t ink, rect_t clip,
                     bool only_visible, text_runs_t runs, uint8_t ink_state);

// The rectangle an edit box lays its text out in.
rect_t edit_text_area(const edit_t& edit, rect_t box);
// The width left for text in an edit box of that width.
float edit_text_width(float box_width, bool multiline, bool bordered);
// The line index at a y offset inside the text, past the ghost lines shown.
int64_t edit_line_at_y(const edit_t& edit, float y);

}  // namespace vuzar
