// The editor's build, its gutter and text drawing.
#include "editor/drawing.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <type_traits>

#include "base/arena.h"
#include "base/fatal.h"
#include "editor/completion.h"
#include "editor/layout.h"
#include "editor/text.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/lines.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/frame_input.h"
#include "vuzar/input/input.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/tooltips.h"

namespace vornel {

int64_t editor_rows_drawn = 0;

namespace {

// Rows around the visible ones that are lexed too, so that scrolling finds them coloured.
constexpr int64_t LEX_MARGIN_ROWS = 40;
// Rows longer than this are lexed only around what shows of them; stretches closer than this
// are merged.
constexpr int64_t LONG_ROW_BYTES = 65536;

static_assert(std::is_trivially_destructible_v<editor_draw_t>, "the draw record lives in frame storage");

float measure_editor_canvas(vuzar::ui_t&, vuzar::id_t, float width, void* data) {
    const editor_draw_t& record = *static_cast<const editor_draw_t*>(data);
    editor_t* editor = find_editor(record.id);
    return editor ? measure_editor_text(width, *editor, record.options) : 0;
}

// Where the font's line box starts in a row, so that the text sits in the row's middle.
float text_drop(const editor_options_t& options, const vuzar::font_t* font) {
    return (options.line_height - font->line_height) / 2;
}

// Whether the caret blinks on now (on 0.5 s, off 0.5 s from the last activity); asks for the
// frame that turns it over.
bool caret_blink_on(const editor_t& editor) {
    const double now = editor_clock();
    const double since = std::max(0.0, now - editor.last_activity);
    const double phase = std::fmod(since, 1.0);
    vuzar::request_frame_at(now + (phase < 0.5 ? 0.5 - phase : 1.0 - phase));
    return phase < 0.5;
}

// What both canvases' draw procedures read of the editor and the options besides their rects:
// the text (its version), the lexing (how far it got, the rules and names it colours by), the
// rows and where they are scrolled, the selection, the caret with its blink phase, the problems,
// the outline, the colours, fonts and line height.
bool editor_canvas_key(vuzar::ui_t& ui, vuzar::id_t, void* data, vuzar::key_bytes_t& key) {
    const editor_draw_t& record = *static_cast<const editor_draw_t*>(data);
    const editor_t* found = find_editor(record.id);
    vuzar::key_put(key, found != nullptr);
    if (found == nullptr) return true;
    const editor_t& editor = *found;
    const editor_options_t& options = record.options;
    vuzar::key_put(key, editor.version);
    vuzar::key_put(key, (int64_t)editor.text.size());
    vuzar::key_put(key, editor.lex_unfinished);
    vuzar::key_put(key, editor.highlight_revision);
    vuzar::key_put(key, editor.rows_version);
    vuzar::key_put(key, (int64_t)editor.rows.size());
    vuzar::key_put(key, editor.rows_width);
    vuzar::key_put(key, editor.scroll.clip);
    vuzar::key_put(key, editor.scroll.laid_out_offset[0]);
    vuzar::key_put(key, editor.scroll.laid_out_offset[1]);
    vuzar::key_put(key, editor.cursor);
    vuzar::key_put(key, editor.anchor);
    vuzar::key_put(key, editor.read_only);
    // The caret shows only in the focused, editable text box, and only while its blink is on;
    // asking for the phase also asks for the frame that turns it over, skipped or not.
    const bool focused = vuzar::p_focused(ui.input, p_editor_text_id(record.id));
    vuzar::key_put(key, focused);
    vuzar::key_put(key, focused && !editor.read_only && caret_blink_on(editor));
    vuzar::key_put(key, options.outline_from);
    vuzar::key_put(key, options.outline_to);
    for (vuzar::color_t ink : options.inks) vuzar::key_put(key, ink);
    vuzar::key_put(key, options.number_ink);
    for (vuzar::color_t ink : options.number_problem_inks) vuzar::key_put(key, ink);
    vuzar::key_put(key, options.selection_ink);
    vuzar::key_put(key, options.caret_ink);
    for (vuzar::color_t ink : options.underline_inks) vuzar::key_put(key, ink);
    vuzar::key_put(key, options.outline_ink);
    vuzar::key_put(key, options.font);
    vuzar::key_put(key, options.small_font);
    vuzar::key_put(key, options.line_height);
    vuzar::key_put(key, (int64_t)options.problems.size());
    for (const editor_problem_t& p : options.problems) {
        vuzar::key_put(key, p.line);
        vuzar::key_put(key, p.warning);
    }
    return true;
}

}  // namespace

// =============================================================================================
// Problems
// =============================================================================================

uint8_t problem_lines_t::kind(int64_t line) const {
    auto it = std::lower_bound(lines.begin(), lines.end(), std::pair<int64_t, uint8_t>{line, 0});
    return it != lines.end() && it->first == line ? it->second : 0;
}

problem_lines_t p_problem_lines(std::span<const editor_problem_t> problems, int64_t line_count) {
    problem_lines_t out;
    for (const editor_problem_t& p : problems)
        if (p.line >= 1 && p.line <= line_count) out.lines.push_back({p.line, p.warning ? 2 : 1});
    // An error sorts first on its line, so that a line with any error is an error line.
    std::sort(out.lines.begin(), out.lines.end());
    out.lines.erase(std::unique(out.lines.begin(), out.lines.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    out.lines.end());
    return out;
}

// =============================================================================================
// Build
// =============================================================================================

float editor_gutter_width(const editor_t& editor, const editor_options_t& options) {
    const float s = editor_scale();
    const std::string count = std::to_string(editor.lines.size());
    return std::max(46 * s, vuzar::font_measure(options.small_font, count, 0, 0) + 18 * s);
}

void build_editor(vuzar::ui_t& ui, std::string_view id, const editor_options_t& options) {
    editor_t& editor = editor_state(id);
    const float content = editor_content_width(editor, options);
    void* at = base::arena_alloc(base::frame_arena(), sizeof(editor_draw_t), alignof(editor_draw_t));
    auto* record = new (at) editor_draw_t{base::arena_text(id), options};

    vuzar::box_decl_t outer;
    outer.width = vuzar::boxel_grow();
    outer.height = vuzar::boxel_grow();
    vuzar::box_begin(ui, vuzar::p_id(id), outer);

    const vuzar::id_t gutter = p_editor_part_id(id, 100);
    const float gutter_width = editor_gutter_width(editor, options);
    vuzar::canvas_decl_t gutter_decl;
    gutter_decl.width = vuzar::boxel_fixed(gutter_width);
    gutter_decl.height = vuzar::boxel_grow();
    gutter_decl.clip = true;
    gutter_decl.key = editor_canvas_key;
    vuzar::canvas_begin(ui, gutter, draw_editor_line_numbers, record, gutter_decl);
    build_editor_line_tips(ui, editor, options, gutter_width, gutter);
    vuzar::canvas_end(ui);

    vuzar::scroll_decl_t area;
    area.width = vuzar::boxel_grow();
    area.height = vuzar::boxel_grow();
    area.horizontal = !options.word_wrap;
    area.vertical = true;
    vuzar::scroll_begin(ui, p_editor_part_id(id, 101), editor.scroll, area);
    const vuzar::id_t text = p_editor_text_id(id);
    vuzar::canvas_decl_t text_decl;
    text_decl.width = vuzar::boxel_grow(content);
    text_decl.measure = measure_editor_canvas;
    text_decl.key = editor_canvas_key;
    vuzar::canvas_begin(ui, text, draw_editor_text, record, text_decl);
    vuzar::mouse_box_options_t mouse;
    mouse.buttons = vuzar::BUTTON_LEFT | vuzar::BUTTON_MIDDLE | vuzar::BUTTON_RIGHT;
    mouse.focusable = true;
    mouse.keeps_tab = true;  // Tab indents
    mouse.typing = !options.read_only;
    mouse.script_name = options.script_name;
    vuzar::control_t control = vuzar::mouse_box_control(text, ui.layer, mouse);
    control.value = 4;
    vuzar::build_control(ui, control);
    vuzar::canvas_end(ui);
    vuzar::scroll_end(ui);
    vuzar::box_end(ui);
    if (editor.completion_open && vuzar::p_focused(ui.input, text)) {
        build_editor_suggestions(ui, editor, options, id);
    } else if (editor.completion_open && ui.input.focus_id == text && vuzar::p_control(ui.input, text) == nullptr) {
        // Shown again with its tab, the editor has the focus but no box yet: the list it kept open
        // comes with the next build, and the keys held for the next frame are the list's.
        vuzar::input_wait_a_frame(ui);
    }
}

void build_editor_line_tips(vuzar::ui_t& ui, editor_t& editor, const editor_options_t& options, float gutter_width,
                            vuzar::id_t gutter) {
    if (options.problems.empty() || editor.rows.empty()) return;
    const float s = editor_scale();
    const float view = vuzar::p_scroll_view_size(editor.scroll, 1);
    const int64_t line_count = (int64_t)editor.lines.size();
    for (size_t i = 0; i < options.problems.size(); i++) {
        const editor_problem_t& p = options.problems[i];
        if (p.line < 1 || p.line > line_count) continue;
        bool first = true;
        for (size_t j = 0; j < i && first; j++) first = options.problems[j].line != p.line;
        if (!first) continue;
        const float y =
            (float)editor.row_of_line[(size_t)(p.line - 1)] * options.line_height + 14 * s + editor.scroll.position[1];
        if (y > view || y + options.line_height < 0) continue;
        vuzar::box_at_decl_t decl;
        decl.rect = {0, y, gutter_width, options.line_height};
        const vuzar::id_t tip = vuzar::p_part_id(gutter, 100 + (int64_t)i);
        vuzar::box_at_begin(ui, tip, decl);
        vuzar::box_at_end(ui);
        vuzar::tooltip(ui, tip, p.message, 320);
    }
}

// =============================================================================================
// Drawing
// =============================================================================================

void draw_editor_line_numbers(vuzar::ui_t&, vuzar::id_t, vuzar::rect_t rect, void* data) {
    const editor_draw_t& record = *static_cast<const editor_draw_t*>(data);
    editor_t* found = find_editor(record.id);
    if (found == nullptr || found->rows.empty()) return;
    editor_t& editor = *found;
    const editor_options_t& options = record.options;
    const float s = editor_scale();
    const float lh = options.line_height;
    const float top = rect.y + 14 * s + editor.scroll.laid_out_offset[1];
    const int64_t rows = (int64_t)editor.rows.size();
    const int64_t first = std::max<int64_t>(0, (int64_t)((rect.y - top) / lh));
    const int64_t last = std::min<int64_t>(rows - 1, (int64_t)((rect.y + rect.h - top) / lh) + 1);
    const problem_lines_t problems = p_problem_lines(options.problems, (int64_t)editor.lines.size());
    const float drop = text_drop(options, options.small_font);
    for (int64_t r = first; r <= last; r++) {
        const int64_t start = editor.rows[(size_t)r];
        if (start != 0 && editor.text[(size_t)start - 1] != '\n') continue;  // a wrapped line goes on
        const int64_t line = p_line_at(editor, start) + 1;
        const std::string number = std::to_string(line);
        const uint8_t kind = problems.kind(line);
        const vuzar::color_t ink = kind == 0 ? options.number_ink : options.number_problem_inks[kind - 1];
        const float w = vuzar::font_measure(options.small_font, number, 0, 0);
        vuzar::draw_text_at(options.small_font, number, rect.x + rect.w - 12 * s - w, top + (float)r * lh + drop, ink,
                            0, 0, {}, 0, 0, {});
    }
}

row_range_t p_visible_rows(const editor_t& editor, float line_height, float canvas_top) {
    if (editor.rows.empty()) return {};
    const float s = editor_scale();
    const vuzar::rect_t view = editor.scroll.clip;
    const int64_t first = std::max<int64_t>(0, (int64_t)((view.y - canvas_top - 14 * s) / line_height));
    const int64_t last = std::min<int64_t>((int64_t)editor.rows.size() - 1,
                                           (int64_t)((view.y + view.h - canvas_top - 14 * s) / line_height) + 1);
    return {first, last};
}

std::vector<text_stretch_t> p_editor_stretches(editor_t& editor, vuzar::font_t* font, row_range_t visible,
                                               double text_left) {
    std::vector<text_stretch_t> out;
    if (visible.first > visible.last) return out;
    const int64_t from = std::max<int64_t>(0, visible.first - LEX_MARGIN_ROWS);
    const int64_t to = std::min<int64_t>((int64_t)editor.rows.size() - 1, visible.last + LEX_MARGIN_ROWS);
    for (int64_t r = from; r <= to; r++) {
        line_span_t span = p_row_range(editor, r);
        if (span.end - span.start > LONG_ROW_BYTES) {
            if (r < visible.first || r > visible.last) continue;
            const row_view_t view = row_view(editor, font, r, editor.scroll.clip, text_left);
            span = {std::max(span.start, view.start - LONG_ROW_BYTES), std::min(span.end, view.end + LONG_ROW_BYTES)};
        }
        if (out.empty() || span.start > out.back().to + LONG_ROW_BYTES)
            out.push_back({span.start, span.end});
        else
            out.back().to = std::max(out.back().to, span.end);
    }
    return out;
}

namespace {

// One row's text from its view's start to its end, in pieces of one colour each.
void draw_row_text(const editor_t& editor, const editor_options_t& options,
                   std::span<const viveverezo::lexer_token_t> tokens, const row_view_t& view, double x, float y) {
    auto it = std::upper_bound(tokens.begin(), tokens.end(), view.start,
                               [](int64_t at, const viveverezo::lexer_token_t& t) { return at < t.start + t.count; });
    int64_t at = view.start;
    const std::string_view text = editor.text;
    while (at < view.end) {
        while (it != tokens.end() && it->start + it->count <= at) ++it;
        int64_t end = view.end;
        vuzar::color_t ink = options.inks[0];
        if (it != tokens.end() && it->start <= at) {
            base::fatal_if(it->tag >= TOKEN_KIND_COUNT, "A token tag lies outside the editor's inks");
            end = std::min(end, it->start + it->count);
            ink = options.inks[it->tag];
        } else if (it != tokens.end()) {
            end = std::min(end, it->start);
        }
        x += vuzar::draw_text_at(options.font, text.substr((size_t)at, (size_t)(end - at)), (float)x, y, ink, 0, 0, {},
                                 0, 0, {});
        at = end;
    }
}

uint64_t mix_in(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}

template <typename T>
uint64_t mix_bytes(uint64_t h, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint64_t v = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof value; i++) {
        v = (v << 8) | bytes[i];
        if (i % 8 == 7 || i + 1 == sizeof value) h = mix_in(h, v), v = 0;
    }
    return h;
}

// Rows longer than this are named as changed every frame rather than hashed whole.
constexpr int64_t HASHED_ROW_BYTES = 4096;
uint64_t unhashed_rows = 0;

// What the text canvas draws the same on every row, whatever the row: a row's band is kept
// only while this holds too.
uint64_t canvas_hash(const editor_t& editor, const editor_options_t& o, float scale) {
    uint64_t h = mix_bytes(0, scale);
    h = mix_bytes(h, o.font);
    h = mix_bytes(h, o.line_height);
    for (vuzar::color_t ink : o.inks) h = mix_bytes(h, ink);
    h = mix_bytes(h, o.selection_ink);
    h = mix_bytes(h, o.caret_ink);
    for (vuzar::color_t ink : o.underline_inks) h = mix_bytes(h, ink);
    h = mix_bytes(h, o.outline_ink);
    h = mix_bytes(h, editor.rows_width);
    return h;
}

}  // namespace

void draw_editor_text(vuzar::ui_t& ui, vuzar::id_t box, vuzar::rect_t rect, void* data) {
    const editor_draw_t& record = *static_cast<const editor_draw_t*>(data);
    editor_t* found = find_editor(record.id);
    if (found == nullptr || found->rows.empty()) return;
    editor_t& editor = *found;
    const editor_options_t& options = record.options;
    vuzar::font_t* font = options.font;
    const float s = editor_scale();
    const float lh = options.line_height;
    const vuzar::rect_t clip = editor.scroll.clip;
    const double left = rect.x + 6 * s;
    const float text_top = rect.y + 14 * s;

    const row_range_t visible = p_visible_rows(editor, lh, rect.y);
    const std::vector<text_stretch_t> stretches = p_editor_stretches(editor, font, visible, left);
    const std::vector<viveverezo::lexer_token_t> tokens = editor_frame_tokens(editor, stretches);

    int64_t caret_row = -1;
    if (vuzar::p_focused(ui.input, box) && !editor.read_only && caret_blink_on(editor))
        caret_row = p_display_row_at(editor, editor.cursor);
    const int64_t lo = std::min(editor.anchor, editor.cursor), hi = std::max(editor.anchor, editor.cursor);
    const problem_lines_t problems = p_problem_lines(options.problems, (int64_t)editor.lines.size());
    const float space = vuzar::font_measure(font, " ", 0, 0);
    const float drop = text_drop(options, font);
    const float period = 2 * std::max(1.0f, s);
    double caret_x = 0;
    bool caret = false;

    // The statement's outline: its rows and its width (or past the view's right edge).
    bool outlined = options.outline_from >= 0 && options.outline_from < options.outline_to;
    int64_t r0 = 0, r1 = -1;
    double ring_w = 0;
    bool ring_past_view = false;
    if (outlined) {
        const int64_t from = std::min<int64_t>(options.outline_from, (int64_t)editor.text.size());
        r0 = p_display_row_at(editor, from);
        r1 = p_display_row_at(editor,
                              std::min<int64_t>(std::max(options.outline_to - 1, from), (int64_t)editor.text.size()));
        for (int64_t r = std::max(r0, visible.first); r <= std::min(r1, visible.last); r++) {
            const row_view_t view = row_view(editor, font, r, clip, left);
            if (view.end == p_row_range(editor, r).end) {
                ring_w = std::max(ring_w, row_width(editor, font, r));
            } else {
                ring_w = std::max(ring_w, (double)(clip.x + clip.w + lh) - left);
                ring_past_view = true;
            }
        }
    }

    // The rows are content that moves with the scroll: each is a band named by what it draws, in
    // the canvas's own coordinates, so that a frame scrolled by whole pixels can keep the pixels
    // of the rows that drew the same (frame_draw.cpp). A band reaches half a row beyond its row
    // for what sticks out of it (accents, the wavy underline).
    vuzar::moved_area_begin(box, rect.x, rect.y);
    const uint64_t common = canvas_hash(editor, options, s);
    auto token_after = [&](int64_t at) {
        return std::upper_bound(tokens.begin(), tokens.end(), at,
                                [](int64_t a, const viveverezo::lexer_token_t& t) { return a < t.start + t.count; });
    };

    for (int64_t r = visible.first; r <= visible.last; r++) {
        const line_span_t span = p_row_range(editor, r);
        const row_view_t view = row_view(editor, font, r, clip, left);
        const float top = text_top + (float)r * lh;
        uint64_t band = mix_in(common, (uint64_t)r);
        if (span.end - span.start > HASHED_ROW_BYTES) {
            band = mix_in(band, ++unhashed_rows);
        } else {
            const std::string_view row =
                std::string_view(editor.text).substr((size_t)span.start, (size_t)(span.end - span.start));
            band = mix_in(band, std::hash<std::string_view>{}(row));
            band = mix_in(band, (uint64_t)row.size());
            for (auto it = token_after(span.start); it != tokens.end() && it->start < span.end; ++it) {
                band = mix_in(band, (uint64_t)(std::max(it->start, span.start) - span.start));
                band = mix_in(band, (uint64_t)(std::min(it->start + it->count, span.end) - span.start));
                band = mix_in(band, it->tag);
            }
        }
        const uint8_t kind = problems.kind(p_line_at(editor, span.start) + 1);
        band = mix_in(band, kind);
        if (lo < hi && span.start < hi && lo <= span.end) {
            band = mix_in(band, (uint64_t)(std::max(lo, span.start) - span.start));
            band = mix_in(band, (uint64_t)(std::min(hi, span.end) - span.start));
            band = mix_in(band, hi > span.end);
        }
        band = mix_in(band, r == caret_row ? (uint64_t)(editor.cursor - span.start) : ~0ull);
        if (outlined && r >= r0 && r <= r1) {
            band = mix_in(band, (uint64_t)r0);
            band = mix_in(band, (uint64_t)r1);
            band = mix_bytes(band, ring_past_view ? -1.0 : ring_w);
        }
        vuzar::moved_area_band(14 * s + (float)r * lh - lh / 2, 2 * lh, band);

        if (lo < hi && span.start < hi && lo <= std::min(span.end, view.end)) {
            double x0 = left + row_view_x(editor, font, r, view, std::max(lo, span.start));
            double x1 = left + row_view_x(editor, font, r, view, std::min(hi, view.end));
            if (hi > span.end) x1 += space;
            x0 = std::max(x0, (double)(clip.x - lh));
            x1 = std::min(x1, (double)(clip.x + clip.w + lh));
            if (x0 < x1) vuzar::draw_rect({(float)x0, top, (float)(x1 - x0), lh}, options.selection_ink);
        }
        draw_row_text(editor, options, tokens, view, left + view.x, top + drop);
        editor_rows_drawn++;
        if (kind != 0) {
            const double off = std::max(0.0, (double)clip.x - left);
            const double start = left + std::floor(off / period) * period;
            const double view_end = left + std::max(row_view_x(editor, font, r, view, view.end), (double)(8 * s));
            const double end = std::min(view_end, (double)(clip.x + clip.w));
            if (end > start)
                vuzar::draw_patterned_line((float)start, top + lh - 3 * s, (float)(end - start), 1 * s,
                                           vuzar::line_pattern_t::WAVY, options.underline_inks[kind - 1], false, 0, 0);
        }
        if (r == caret_row && editor.cursor <= view.end) {
            caret_x = left + row_view_x(editor, font, r, view, editor.cursor);
            caret = true;
        }
    }

    if (outlined) {
        const vuzar::rect_t ring{(float)(left - 4 * s), text_top + (float)r0 * lh, (float)(ring_w + 8 * s),
                                 (float)(r1 - r0 + 1) * lh};
        vuzar::draw_rounded_border(ring, 4 * s, options.outline_ink, 1 * s);
    }
    if (caret)
        vuzar::draw_rect({(float)(caret_x - 0.5 * s), text_top + (float)caret_row * lh + 1 * s, 1 * s, lh - 2 * s},
                         options.caret_ink);
    vuzar::moved_area_end();
}

}  // namespace vornel
