// Wrapped text: wrapping through the layout's cache, the lines of a laid-out text box and their
// drawing, and the text geometry of edit boxes. UI thread only.
#include "vuzar/text/lines.h"

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/boxel/wrap.h"
#include "vuzar/platform/platform.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"

namespace vuzar {

//==== Wrapping ================================================================================

text_wrapped_t wrap_lines(boxel_t& b, font_t* font, std::string_view text, float width, const text_options_t& options) {
    text_wrapped_t r;
    r.options = options;
    r.options.font_id = font->id;
    r.options.wrap = options.wrap == text_wrap_t::ANYWHERE ? text_wrap_t::ANYWHERE : text_wrap_t::WORDS;
    boxel_text_cache_entry_t* e = boxel_measure_cached(b, text, font, measure_text, r.options);
    r.line_height = boxel_p_line_height(r.options, e->height);
    r.top_inset = (r.line_height - e->height) / 2;

    boxel_text_t t = boxel_p_text_part(b, e - b.text_entries.data(), text, font, measure_text, r.options);
    boxel_wrap_text(b, t, std::max(width, e->min_width), r.line_height, r.lines);
    r.marks = t.marks;
    return r;
}

text_size_t measure_text_wrapped(boxel_t& b, font_t* font, std::string_view text, float width,
                                 const text_options_t& options) {
    text_wrapped_t w = wrap_lines(b, font, text, width, options);
    float widest = 0;
    for (const boxel_line_t& line : w.lines) widest = std::max(widest, line.width);
    return {widest, (float)w.lines.size() * w.line_height};
}

//==== Laid-out lines ==========================================================================

text_lines_t p_text_lines(const boxel_t& b, int64_t index) {
    const boxel_box_t& box = b.boxes[(size_t)index];
    const boxel_text_t& t = box.text;
    // The sentences are made only on failure: every drawn frame asks for its text boxes' lines.
    if (t.line_start < 0) base::fatal(base::message("index = %", t.line_start));
    if (t.line_count < 0) base::fatal(base::message("count = %", t.line_count));
    text_lines_t r;
    r.rect = {box.position[0], box.position[1], box.final_size[0], box.final_size[1]};
    int64_t stored = (int64_t)b.lines.size();
    if (t.line_start < stored) {
        int64_t count = std::min(t.line_count, stored - t.line_start);
        r.lines = std::span<const boxel_line_t>(b.lines).subspan((size_t)t.line_start, (size_t)count);
    }
    r.marks = t.marks;
    r.line_height = boxel_p_line_height(t.options, t.height);
    r.top = r.rect.y + (r.line_height - t.height) / 2;
    r.align = t.options.align;
    r.letter_spacing = t.options.letter_spacing;
    return r;
}

float p_text_reach(const text_lines_t& lines) {
    if (lines.lines.size() == 1) return std::max(lines.line_height, lines.lines[0].height);
    return lines.line_height;
}

text_line_place_t p_text_line(const text_lines_t& lines, int64_t index, float y, rect_t clip) {
    const boxel_line_t& line = lines.lines[(size_t)index];
    float offset = 0;
    if (lines.align == text_align_t::RIGHT) offset = lines.rect.w - line.width;
    if (lines.align == text_align_t::CENTRE) offset = (lines.rect.w - line.width) * 0.5f;
    text_line_place_t r;
    r.rect = {lines.rect.x + offset, y, line.width, lines.line_height};
    float m = p_text_reach(lines);
    float left = r.rect.x - m, right = r.rect.x + r.rect.w + m;
    float top = r.rect.y - m, bottom = r.rect.y + r.rect.h + m;
    r.shows = left <= clip.x + clip.w + 1 && right >= clip.x - 1 && top <= clip.y + clip.h + 1 && bottom >= clip.y - 1;
    r.below = y - m - 1 > clip.y + clip.h;
    return r;
}

text_lines_start_t p_text_lines_start(const text_lines_t& lines, rect_t clip) {
    float h = lines.line_height;
    if (h <= 0) return {0, lines.top};
    float m = p_text_reach(lines);
    double k = std::floor((clip.y - m - 1 - lines.top - h) / h);
    int64_t first = std::min<int64_t>(std::max<int64_t>((int64_t)k - 1, 0), (int64_t)lines.lines.size());
    float y = lines.top;
    for (int64_t i = 0; i < first; ++i) y += h;  // as the drawing loop advances, bit for bit
    return {first, y};
}

void draw_text_lines(font_t* font, std::string_view text, const text_lines_t& lines, color_t ink, rect_t clip,
                     bool only_visible, text_runs_t runs, uint8_t ink_state) {
    text_lines_start_t start = only_visible ? p_text_lines_start(lines, clip) : text_lines_start_t{0, lines.top};
    float y = start.y;
    int64_t count = (int64_t)text.size();
    for (int64_t i = start.index; i < (int64_t)lines.lines.size(); ++i) {
        text_line_place_t place = p_text_line(lines, i, y, clip);
        if (only_visible && place.below) break;
        const boxel_line_t& line = lines.lines[(size_t)i];
        if (line.length >= 1 && (place.shows || !only_visible) && line.start < count) {
            int64_t length = std::min(line.length, count - line.start);
            std::string_view bytes = text.substr((size_t)line.start, (size_t)length);
            draw_text_at(font, bytes, place.rect.x, y, ink, lines.letter_spacing, 0, runs, line.start, ink_state,
                         lines.marks);
        }
        y += lines.line_height;
    }
}

//==== Edit box geometry =======================================================================

static float scale_px() {
    return platform_window().display_scale * ui_zoom();
}

static float scrollbar_px() {
    const theme_t* theme = theme_active();
    float width = theme && theme->style.scrollbar_width > 0 ? theme->style.scrollbar_width : 10;
    return width * scale_px();
}

rect_t edit_text_area(const edit_t& edit, rect_t box) {
    if (!edit.multiline) return edit.text_rect;
    float p = edit.bordered ? 10 * scale_px() : 0;
    return {box.x + p, box.y + p, std::max(0.0f, box.w - (scrollbar_px() + 2 * p)), std::max(0.0f, box.h - 2 * p)};
}

float edit_text_width(float box_width, bool multiline, bool bordered) {
    float w = box_width;
    if (multiline) w -= scrollbar_px();
    if (bordered) w -= 2 * 10 * scale_px();
    return std::max(0.0f, w);
}

int64_t edit_line_at_y(const edit_t& edit, float y) {
    float h = edit.line_height;
    if (!edit.ghost_lines.empty()) {
        float g = (float)edit.ghost_line * h;
        if (y >= g) {
            float grown = std::clamp(edit.ghost.grown, 0.0f, 1.0f);
            y = std::max(g, y - grown * (float)edit.ghost_lines.size() * h);
        }
    }
    return (int64_t)std::floor(y / std::max(h, 1.0f));
}

}  // namespace vuzar
