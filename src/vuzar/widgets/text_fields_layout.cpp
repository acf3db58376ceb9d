// The text field's geometry: the shown text and its widths, the wrapped lines of a multiline
// field (two caches; an edit re-wraps only the paragraphs it touched), the ghost lines, which
// lines a clip shows, the caret's rect, the blink, and the layout-end slot that scrolls the caret
// into view. Runs during the build (the text box's measure), after the layout and while drawing
// and handling input. UI thread only.
//
// Widths leave out the letter spacing after the last letter of the text (one line) or of the
// line (multiline). Ranges longer than 1024 bytes are measured through the edit's marks.
//
// Aligned x of a width w in the text box r:
//   w >= r.w        r.x
//   LEFT            r.x
//   RIGHT           r.x + (r.w - w)
//   CENTRE          r.x + (r.w - w) / 2
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "vuzar/boxel/wrap.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

void (*text_field_measure_hook)(int64_t bytes) = nullptr;

namespace {

// What the field wraps and marks with: measure_text, counted.
text_size_t field_measure_text(std::string_view text, font_t* font, const text_options_t& options) {
    text_field_count_measured(static_cast<int64_t>(text.size()));
    return measure_text(text, font, options);
}

constexpr std::string_view BULLET = "\xE2\x80\xA2";

float line_height_of(const edit_t& e) {
    if (e.options.line_height > 0) return e.options.line_height;
    return e.font ? e.font->line_height : 0;
}

std::pair<int64_t, int64_t> clamped(const edit_t& e, int64_t from, int64_t to) {
    int64_t n = static_cast<int64_t>(e.bytes.size());
    from = std::clamp<int64_t>(from, 0, n);
    to = std::clamp<int64_t>(to, from, n);
    return {from, to};
}

int64_t characters(std::string_view text) {
    int64_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Whether the wrap key of w is the one the edit wraps with now.
bool same_key(const edit_wrap_t& w, uint64_t font_id, float width, const text_options_t& o) {
    return w.font_id == font_id && w.width == width && w.options.wrap == o.wrap &&
           w.options.letter_spacing == o.letter_spacing && w.options.line_height == o.line_height;
}

edit_wrap_t key_of(uint64_t font_id, float width, const text_options_t& o, int64_t count) {
    edit_wrap_t w;
    w.font_id = font_id;
    w.width = width;
    w.options.wrap = o.wrap;
    w.options.letter_spacing = o.letter_spacing;
    w.options.line_height = o.line_height;
    w.count = count;
    return w;
}

// The first line whose start is at or after the offset.
size_t first_line_from(const std::vector<boxel_line_t>& lines, int64_t offset) {
    return static_cast<size_t>(
        std::partition_point(lines.begin(), lines.end(), [&](const boxel_line_t& l) { return l.start < offset; }) -
        lines.begin());
}

// Wraps the words of a range, measured afresh, into lines.
void wrap_run(const text_field_wrap_state_t& state, int64_t from, int64_t to, float width,
              std::vector<boxel_line_t>& lines) {
    boxel_text_t t;
    t.text = state.text;
    t.font = state.font;
    t.measure = field_measure_text;
    t.options = state.options;
    t.space_width = state.space_width;
    t.height = state.line_height;
    boxel_word_source_t source;
    source.fresh = true;
    source.position = from;
    source.end = to;
    boxel_wrap_run(t, source, from, width, lines);
}

}  // namespace

// ---- Shown text and widths ---------------------------------------------------------------------

void text_field_count_measured(int64_t bytes) {
    if (text_field_measure_hook) text_field_measure_hook(bytes);
}

int64_t p_measured_bytes(std::span<const boxel_mark_t> marks, int64_t from, int64_t to) {
    if (marks.empty()) return std::max<int64_t>(0, to - from);
    return std::max<int64_t>(0, to - std::max(from, marks[static_cast<size_t>(boxel_p_mark_index(marks, to))].at));
}

bool p_field_masks(const edit_t& e) {
    return e.password || !e.masked.empty();
}

std::string text_field_shown(const edit_t& e, int64_t from, int64_t to) {
    auto [a, b] = clamped(e, from, to);
    std::string_view slice = std::string_view(e.bytes).substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    if (!p_field_masks(e)) return std::string(slice);
    std::string shown;
    if (e.password) {
        int64_t count = characters(slice);
        shown.reserve(static_cast<size_t>(count) * BULLET.size());
        for (int64_t i = 0; i < count; ++i) shown.append(BULLET);
        return shown;
    }
    for (int64_t p = a; p < b;) {
        const int64_t size = static_cast<int64_t>(base::utf8_decode(e.bytes, static_cast<size_t>(p)).size);
        const bool hidden = std::any_of(e.masked.begin(), e.masked.end(), [p](const std::pair<int64_t, int64_t>& r) {
            return p >= r.first && p < r.second;
        });
        if (hidden)
            shown.append(BULLET);
        else
            shown.append(e.bytes, static_cast<size_t>(p), static_cast<size_t>(std::min(size, b - p)));
        p += std::max<int64_t>(size, 1);
    }
    return shown;
}

std::span<const boxel_mark_t> text_field_marks(edit_t& e) {
    edit_marks_t& m = e.marks;
    if (e.font == nullptr || p_field_masks(e)) return {};
    float spacing = e.options.letter_spacing;
    if (m.font_id != e.font->id || m.changes != e.changes || m.letter_spacing != spacing) {
        m.marks.clear();
        int64_t n = static_cast<int64_t>(e.bytes.size());
        if (n > FIELD_LONG_TEXT) {
            m.marks.push_back({0, 0, 0});
            text_options_t options = e.options;
            options.font_id = e.font->id;
            boxel_marks_add(e.bytes, n, e.font, field_measure_text, options, m.marks, n);
        }
        m.font_id = e.font->id;
        m.changes = e.changes;
        m.letter_spacing = spacing;
    }
    return m.marks;
}

float text_field_measure(edit_t& e, int64_t from, int64_t to) {
    auto [a, b] = clamped(e, from, to);
    if (e.font == nullptr || a == b) return 0;
    float spacing = e.options.letter_spacing;
    if (b - a > FIELD_LONG_TEXT) {
        std::span<const boxel_mark_t> marks = text_field_marks(e);
        if (!marks.empty()) {
            text_field_count_measured(p_measured_bytes(marks, 0, a) + p_measured_bytes(marks, 0, b));
            return static_cast<float>(text_marked_x(e.font, e.bytes, {}, spacing, marks, b) -
                                      text_marked_x(e.font, e.bytes, {}, spacing, marks, a));
        }
    }
    text_field_count_measured(b - a);
    if (p_field_masks(e)) return font_measure(e.font, text_field_shown(e, a, b), spacing, 0);
    return font_measure(e.font, std::string_view(e.bytes).substr(static_cast<size_t>(a), static_cast<size_t>(b - a)),
                        spacing, 0);
}

float text_field_caret_x(edit_t& e, int64_t from, int64_t to, int64_t text_end) {
    float w = text_field_measure(e, from, to);
    if (to == text_end && to > from) w -= e.options.letter_spacing;
    return w;
}

float text_field_fit_width(edit_t& e) {
    int64_t n = static_cast<int64_t>(e.bytes.size());
    return n == 0 ? 0 : text_field_measure(e, 0, n) - e.options.letter_spacing;
}

float text_field_label_width(font_t* font, std::string_view text, float letter_spacing) {
    if (text.empty() || font == nullptr) return 0;
    return font_measure(font, text, letter_spacing, 0) - letter_spacing;
}

float text_field_aligned_x(const edit_t& e, float width) {
    const rect_t& r = e.text_rect;
    if (width >= r.w) return r.x;
    switch (e.options.align) {
        case text_align_t::RIGHT:
            return r.x + (r.w - width);
        case text_align_t::CENTRE:
            return r.x + (r.w - width) / 2;
        default:
            return r.x;
    }
}

float text_field_single_x(edit_t& e) {
    return text_field_aligned_x(e, text_field_fit_width(e)) + e.scroll.position[0];
}

float text_field_line_x(const edit_t& e, int64_t line) {
    if (line < 0 || line >= static_cast<int64_t>(e.lines.size())) return e.text_rect.x;
    return text_field_aligned_x(e, e.lines[static_cast<size_t>(line)].width);
}

float text_field_ghost_height(const edit_t& e) {
    if (e.ghost_lines.empty()) return 0;
    return std::clamp(e.ghost.grown, 0.0f, 1.0f) * static_cast<float>(e.ghost_lines.size()) * e.line_height;
}

rect_t text_field_caret_rect_at(edit_t& e, rect_t field, int64_t offset) {
    const float s = ui_scale();
    int64_t n = static_cast<int64_t>(e.bytes.size());
    offset = std::clamp<int64_t>(offset, 0, n);
    if (e.multiline) {
        int64_t index = e.lines.empty() ? 0 : edit_p_line_at(e, offset);
        float x = e.text_rect.x;
        if (!e.lines.empty()) {
            const boxel_line_t& line = e.lines[static_cast<size_t>(index)];
            float w = text_field_measure(e, line.start, offset);
            if (offset == line.start + line.length && offset > line.start) w -= e.options.letter_spacing;
            x = text_field_line_x(e, index) + w;
        }
        float font_line = e.font ? e.font->line_height : 0;
        float y = e.text_rect.y + static_cast<float>(index) * e.line_height +
                  (index >= e.ghost_line ? text_field_ghost_height(e) : 0) + (e.line_height - font_line) / 2;
        return {x, y, 1 * s, font_line};
    }
    float x = text_field_single_x(e) + text_field_caret_x(e, 0, offset, n) - 0.5f * s;
    return {x, field.y + 2 * s, 1 * s, field.h - 4 * s};
}

// ---- Wrapping ----------------------------------------------------------------------------------

text_field_wrap_state_t text_field_wrap_state(const edit_t& e, std::string_view text) {
    text_field_wrap_state_t state;
    state.text = text;
    state.font = e.font;
    state.options = e.options;
    state.options.font_id = e.font ? e.font->id : 0;
    state.options.measure_data = nullptr;
    state.space_width = e.font ? measure_text(" ", e.font, state.options).width : 0;
    state.line_height = e.font ? e.font->line_height : 0;
    return state;
}

void text_field_wrap_paragraphs(const text_field_wrap_state_t& state, int64_t from, int64_t to, float width,
                                std::vector<boxel_line_t>& lines) {
    wrap_run(state, from, to, width, lines);
    int64_t n = static_cast<int64_t>(state.text.size());
    if (to == n && (from == to || state.text.back() == '\n')) {
        float lh = state.options.line_height > 0 ? state.options.line_height : state.line_height;
        lines.push_back({n, 0, 0, lh});
    }
}

void text_field_wrap(edit_t& e, float width) {
    if (e.font == nullptr) return;
    text_field_wrap_state_t state = text_field_wrap_state(e, e.bytes);
    const uint64_t font_id = state.options.font_id;
    const int64_t n = static_cast<int64_t>(e.bytes.size());
    if (!same_key(e.wrap, font_id, width, e.options)) {
        std::swap(e.lines, e.spare_lines);
        std::swap(e.wrap, e.spare_wrap);
        if (!same_key(e.wrap, font_id, width, e.options)) {
            e.lines.clear();
            text_field_wrap_paragraphs(state, 0, n, width, e.lines);
            e.wrap = key_of(font_id, width, e.options, n);
            return;
        }
    }
    edit_wrap_t& w = e.wrap;
    if (!w.edited) return;
    std::string_view text = e.bytes;
    int64_t from = edit_p_line_start(text, std::min(w.edited_from, n));
    int64_t to = edit_p_line_end(text, std::clamp<int64_t>(w.edited_to, from, n));
    if (to < n) to += 1;
    const int64_t delta = n - w.count;
    size_t replace = first_line_from(e.lines, from);
    size_t keep = to == n ? e.lines.size() : std::max(replace, first_line_from(e.lines, to - delta));
    static thread_local std::vector<boxel_line_t> fresh;
    fresh.clear();
    text_field_wrap_paragraphs(state, from, to, width, fresh);
    for (size_t i = keep; i < e.lines.size(); ++i) e.lines[i].start += delta;
    e.lines.erase(e.lines.begin() + static_cast<ptrdiff_t>(replace), e.lines.begin() + static_cast<ptrdiff_t>(keep));
    e.lines.insert(e.lines.begin() + static_cast<ptrdiff_t>(replace), fresh.begin(), fresh.end());
    w.count = n;
    w.edited = false;
}

void text_field_wrap_ghost(edit_t& e, float width) {
    if (e.font == nullptr) return;
    const uint64_t font_id = e.font->id;
    const std::string_view ghost = e.ghost.text;
    if (ghost != e.ghost_text || !same_key(e.ghost_wrap, font_id, width, e.options)) {
        e.ghost_text.assign(ghost);
        e.ghost_lines.clear();
        if (!e.ghost_text.empty()) {
            wrap_run(text_field_wrap_state(e, e.ghost_text), 0, static_cast<int64_t>(e.ghost_text.size()), width,
                     e.ghost_lines);
        }
        e.ghost_wrap = key_of(font_id, width, e.options, static_cast<int64_t>(e.ghost_text.size()));
    }
    const int64_t count = static_cast<int64_t>(e.lines.size());
    const int64_t at = e.ghost.at;
    if (count == 0 || at > static_cast<int64_t>(e.bytes.size())) {
        e.ghost_line = count;
        return;
    }
    int64_t index = edit_p_line_at(e, at);
    e.ghost_line = index + (e.lines[static_cast<size_t>(index)].start < at ? 1 : 0);
}

float text_field_lines_height(ui_t&, id_t, float width, void* data) {
    edit_t& e = *static_cast<edit_t*>(data);
    e.line_height = line_height_of(e);
    text_field_wrap(e, width);
    text_field_wrap_ghost(e, width);
    float grown = std::clamp(e.ghost.grown, 0.0f, 1.0f);
    return (static_cast<float>(e.lines.size()) + static_cast<float>(e.ghost_lines.size()) * grown) * e.line_height;
}

line_span_t text_field_lines_shown(const edit_t& e, rect_t clip) {
    const float lh = e.line_height;
    if (e.lines.empty() || lh <= 0) return {0, -1};
    const float ghost_top = static_cast<float>(e.ghost_line) * lh;
    const float ghost = text_field_ghost_height(e);
    auto line_at = [&](float y) {
        if (!e.ghost_lines.empty() && y >= ghost_top) y = std::max(ghost_top, y - ghost);
        return static_cast<int64_t>(std::floor(y / std::max(lh, 1.0f)));
    };
    const int64_t count = static_cast<int64_t>(e.lines.size());
    int64_t first = std::min(std::max<int64_t>(0, line_at(clip.y - e.text_rect.y) - 1), count);
    int64_t last = std::min(std::max<int64_t>(-1, line_at(clip.y + clip.h - e.text_rect.y) + 1), count - 1);
    return {first, last};
}

// ---- The caret blink and the layout end --------------------------------------------------------

bool caret_visible(double blink_start) {
    double elapsed = std::max(0.0, time_now() - blink_start);
    double phase = std::floor(2 * elapsed);
    request_frame_at(blink_start + (phase + 1) * 0.5);
    return std::fmod(phase, 2.0) == 0;
}

void text_field_layout_end(ui_t& ui, widget_record_t& record) {
    const control_t* control = p_control(ui.input, record.id);
    if (control == nullptr) return;
    edit_t& e = *static_cast<edit_t*>(record.config.data);
    const float s = ui_scale();
    rect_t seen = rect_overlap(control->rect, control->clip);
    if (control->enabled && p_focused(ui.input, record.id) && seen.w > 0 && seen.h > 0) {
        ui.widgets.caret_shown = caret_visible(e.blink_start);
    }
    int64_t text_box = p_box_of(ui, p_child_id(record.id, FIELD_TEXT_BOX));
    if (text_box >= 0) e.text_rect = p_box_rect(ui.layout.boxes[static_cast<size_t>(text_box)]);
    e.line_height = line_height_of(e);
    const int64_t n = static_cast<int64_t>(e.bytes.size());
    if (e.multiline) {
        const float before = e.scroll.position[1];
        // A text the program set moves the caret to its end without asking to see it; a caret
        // moved by the user, or a change the user made, is brought into view.
        const bool set = e.changes != e.laid_out_changes && e.changes == e.set_changes;
        const bool typed = e.changes != e.laid_out_changes && !set;
        if ((e.caret != e.laid_out_caret && !set) || typed) {
            int64_t index = e.lines.empty() ? 0 : edit_p_line_at(e, e.caret);
            float top =
                static_cast<float>(index) * e.line_height + (index >= e.ghost_line ? text_field_ghost_height(e) : 0);
            float view = std::max(0.0f, control->rect.h - (e.bordered ? 20 * s : 0));
            scroll_to_show_range(e.scroll, top, top + e.line_height, 1, 0, view, false);
        }
        e.laid_out_changes = e.changes;
        e.laid_out_caret = e.caret;
        float largest = p_scroll_max_for(e.scroll.rect, e.scroll.fixed_clip, e.scroll.content_size[1], 1);
        e.scroll.position[1] = std::clamp(e.scroll.position[1], -largest, 0.0f);
        // This frame was laid out with the old offset.
        if (e.scroll.position[1] != before) request_redraw();
        return;
    }
    e.laid_out_changes = e.changes;
    e.laid_out_caret = e.caret;
    if (!control->enabled) {
        e.scroll.position[0] = 0;
        return;
    }
    const float caret_x = text_field_caret_x(e, 0, e.caret, n);
    const float w = e.text_rect.w;
    float shift = std::min(-e.scroll.position[0], std::max(0.0f, text_field_fit_width(e) - w));
    if (caret_x - shift > w) shift = caret_x - w;
    if (caret_x < shift) shift = caret_x;
    e.scroll.position[0] = -std::max(0.0f, shift);
}

edit_bounds_t bounds(std::string_view text, edit_select_by_t select_by, int64_t offset, bool password) {
    if (password) return {0, static_cast<int64_t>(text.size())};
    if (select_by == edit_select_by_t::PARAGRAPH)
        return {edit_p_line_start(text, offset), edit_p_line_end(text, offset)};
    return edit_p_word_bounds(text, offset);
}

}  // namespace vuzar
