// Drawing a text field: the field look, the selection, the text with its colour runs or password
// bullets, a multiline field's shown lines and ghost lines, the placeholder and the blinking
// caret; the owned label; the field's part of the frame key and its seen state. Called by the
// drawing walk and the seen pass; UI thread only.
//
// Inks:          enabled                          disabled
//   text, ghost  the field's ink, else `text`     text_disabled (runs too)
//   caret        the field's ink, else `caret`    not drawn
//   selection    text_selection                   not drawn
//   placeholder  text_hint                        text_hint
//   label        text_hint                        text_disabled
#include <algorithm>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/lines.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/text_fields.h"

namespace vuzar {

namespace {

struct field_inks_t {
    color_t text;
    color_t caret;
    uint8_t state = ink_state::PLAIN;
};

field_inks_t inks_of(const widget_record_t& record, bool enabled) {
    const theme_colors_t& c = frame_colors();
    const color_t own = record.config.color;
    if (!enabled) return {c.text_disabled, c.caret, ink_state::DISABLED};
    return {own.a >= 0 ? own : c.text, own.a >= 0 ? own : c.caret, ink_state::PLAIN};
}

std::string_view bytes_of(const edit_t& e, int64_t start, int64_t length) {
    return std::string_view(e.bytes).substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

float line_top(const edit_t& e, int64_t index) {
    return e.text_rect.y + static_cast<float>(index) * e.line_height +
           (index >= e.ghost_line ? text_field_ghost_height(e) : 0);
}

void draw_caret(edit_t& e, const widget_record_t& record, rect_t rect, color_t ink) {
    if ((record.seen.seen_flags & SEEN_CARET_SHOWN) == 0) return;
    draw_rect(snap_rect(text_field_caret_rect_at(e, rect, e.caret)), ink);
}

void draw_single(edit_t& e, const widget_record_t& record, rect_t rect, bool enabled, bool focused) {
    const float s = ui_scale();
    const field_inks_t inks = inks_of(record, enabled);
    const int64_t n = static_cast<int64_t>(e.bytes.size());
    const float spacing = e.options.letter_spacing;
    const float x0 = text_field_single_x(e);
    if (focused && e.caret != e.select_from) {
        const float caret_x = text_field_caret_x(e, 0, e.caret, n);
        const float anchor_x = text_field_caret_x(e, 0, e.select_from, n);
        rect_t selection{x0 + std::min(caret_x, anchor_x), rect.y + 2 * s, std::abs(caret_x - anchor_x),
                         rect.h - 4 * s};
        draw_rect(snap_rect(selection), frame_colors().text_selection);
    }
    const float y = rect.y + (rect.h - e.font->line_height) / 2;
    if (n > 0) {
        std::span<const boxel_mark_t> marks;
        if (n > FIELD_LONG_TEXT) marks = text_field_marks(e);
        if (p_field_masks(e)) {
            draw_text_at(e.font, text_field_shown(e, 0, n), x0, y, inks.text, spacing, 0, {}, 0, inks.state, {});
        } else {
            draw_text_at(e.font, e.bytes, x0, y, inks.text, spacing, 0, e.runs, 0, inks.state, marks);
        }
    } else if (!record.config.text.empty()) {
        const float width = text_field_label_width(e.font, record.config.text, spacing);
        draw_text_at(e.font, record.config.text, text_field_aligned_x(e, width), y, frame_colors().text_hint, spacing,
                     0, {}, 0, ink_state::PLAIN, {});
    }
    if (focused) draw_caret(e, record, rect, inks.caret);
}

void draw_ghost(edit_t& e, const field_inks_t& inks) {
    const float lh = e.line_height;
    const float top = e.text_rect.y + static_cast<float>(e.ghost_line) * lh;
    push_clip({e.text_rect.x, top, e.text_rect.w, text_field_ghost_height(e)}, true);
    const float a = std::clamp(e.ghost.alpha, 0.0f, 1.0f);
    static thread_local std::vector<text_run_t> runs;
    runs.assign(e.ghost.runs.begin(), e.ghost.runs.end());
    for (text_run_t& run : runs) run.style.color.a *= a;
    color_t ink = inks.text;
    ink.a *= a;
    const float inset = (lh - e.font->line_height) / 2;
    for (size_t j = 0; j < e.ghost_lines.size(); ++j) {
        const boxel_line_t& line = e.ghost_lines[j];
        if (line.length <= 0) continue;
        std::string_view text =
            std::string_view(e.ghost_text).substr(static_cast<size_t>(line.start), static_cast<size_t>(line.length));
        draw_text_at(e.font, text, text_field_aligned_x(e, line.width), top + static_cast<float>(j) * lh + inset, ink,
                     e.options.letter_spacing, 0, runs, line.start, inks.state, {});
    }
    pop_clip();
}

void draw_multiline(ui_t& ui, edit_t& e, const widget_record_t& record, rect_t rect, bool enabled, bool focused) {
    const field_inks_t inks = inks_of(record, enabled);
    const float spacing = e.options.letter_spacing;
    const float lh = e.line_height;
    const line_span_t shown = text_field_lines_shown(e, clip_bounds(ui, true));
    const int64_t low = std::min(e.caret, e.select_from);
    const int64_t high = std::max(e.caret, e.select_from);
    if (focused && low < high) {
        for (int64_t i = shown.first; i <= shown.last; ++i) {
            const boxel_line_t& line = e.lines[static_cast<size_t>(i)];
            const int64_t end = line.start + line.length;
            const int64_t a = std::max(line.start, low);
            const int64_t b = std::min(end, high);
            if (a >= b) continue;
            const float x = text_field_line_x(e, i);
            const float x1 = x + text_field_measure(e, line.start, a);
            const float x2 = x + text_field_measure(e, line.start, b) - (b == end ? spacing : 0);
            draw_rect(snap_rect({x1, line_top(e, i), x2 - x1, lh}), frame_colors().text_selection);
        }
    }
    const float inset = (lh - e.font->line_height) / 2;
    std::span<const boxel_mark_t> marks;
    for (int64_t i = shown.first; i <= shown.last; ++i) {
        const boxel_line_t& line = e.lines[static_cast<size_t>(i)];
        if (line.length <= 0) continue;
        if (line.length > FIELD_LONG_TEXT && marks.empty()) marks = text_field_marks(e);
        draw_text_at(e.font, bytes_of(e, line.start, line.length), text_field_line_x(e, i), line_top(e, i) + inset,
                     inks.text, spacing, 0, e.runs, line.start, inks.state,
                     line.length > FIELD_LONG_TEXT ? marks : std::span<const boxel_mark_t>());
    }
    if (!e.ghost_lines.empty()) draw_ghost(e, inks);
    if (e.bytes.empty() && e.ghost_lines.empty() && !record.config.text.empty()) {
        const float width = text_field_label_width(e.font, record.config.text, spacing);
        draw_text_at(e.font, record.config.text, text_field_aligned_x(e, width), e.text_rect.y + inset,
                     frame_colors().text_hint, spacing, 0, {}, 0, ink_state::PLAIN, {});
    }
    if (focused) draw_caret(e, record, rect, inks.caret);
}

}  // namespace

void draw_text_field(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    if ((state & CONTROL_EXISTS) == 0) return;
    edit_t& e = *static_cast<edit_t*>(record.config.data);
    if (e.font == nullptr) return;
    const bool enabled = (state & CONTROL_ENABLED) != 0;
    const bool focused = (state & CONTROL_FOCUSED) != 0 && enabled;
    if (e.bordered) {
        draw_field(rect, enabled, focused, static_cast<int32_t>(record.config.part), 7 * ui_scale(), false);
    }
    push_clip(record.seen.parts[0], true);
    if (e.multiline) {
        draw_multiline(ui, e, record, rect, enabled, focused);
    } else {
        draw_single(e, record, rect, enabled, focused);
    }
    pop_clip();
}

void text_field_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const bool enabled = (label.seen.control_state & CONTROL_ENABLED) != 0;
    const theme_colors_t& c = frame_colors();
    draw_label_text(ui, label, rect, enabled ? c.text_hint : c.text_disabled,
                    enabled ? ink_state::PLAIN : ink_state::DISABLED);
}

bool text_field_frame_key(const widget_record_t& record, key_bytes_t& key) {
    const edit_t& e = *static_cast<const edit_t*>(record.config.data);
    key_put(key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&e)));
    key_put(key, e.changes);
    key_put(key, static_cast<int64_t>(e.bytes.size()));
    key_put(key, e.caret);
    key_put(key, e.select_from);
    key_put(key, e.scroll.position[0]);
    key_put(key, e.scroll.position[1]);
    key_put(key, e.multiline);
    key_put(key, e.read_only);
    key_put(key, e.password);
    key_put(key, static_cast<int64_t>(e.masked.size()));
    for (const auto& [first, second] : e.masked) {
        key_put(key, first);
        key_put(key, second);
    }
    key_put(key, e.bordered);
    key_put(key, e.scroll.content_size[1]);
    key_put(key, e.font ? e.font->id : uint64_t{0});
    key_put(key, e.options);
    key_put(key, e.runs);
    key_put(key, e.ghost.text);
    key_put(key, e.ghost.at);
    key_put(key, e.ghost.runs);
    key_put(key, e.ghost.alpha);
    key_put(key, e.ghost.grown);
    return true;
}

void text_field_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect) {
    // Only the focused field blinks; the others keep their keys while idle.
    if (ui.widgets.caret_shown && (record.seen.control_state & CONTROL_FOCUSED) != 0) {
        record.seen.seen_flags |= SEEN_CARET_SHOWN;
    }
    // The content clip: the text rect of a one-line field; a multiline field's box inside its
    // padding and scrollbar room.
    record.seen.parts[0] = edit_text_area(*static_cast<const edit_t*>(record.config.data), rect);
    record.seen.parts_seen |= 1;
}

}  // namespace vuzar
