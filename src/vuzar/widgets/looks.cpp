// The shared control looks; see looks.h.
#include "vuzar/widgets/looks.h"

#include <algorithm>

#include "vuzar/draw/shapes.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/buttons.h"

namespace vuzar {

// ---- Focus ring ------------------------------------------------------------------------------

focus_ring_t p_focus_ring(const ui_t& ui, id_t id) {
    focus_ring_t ring;
    if (!ui.input.keyboard_focus || !p_focused(ui.input, id)) return ring;
    const control_t* control = p_control(ui.input, id);
    if (control == nullptr) return ring;
    ring.shown = true;
    ring.clip = control->clip;
    int64_t box = p_box_of(ui, id);
    if (box >= 0 && ui.layout.boxes[box].walk_index > 0) ring.box = ui.layout.boxes[box].parent;
    return ring;
}

void owe_focus_ring(ui_t& ui, const focus_ring_t& ring, rect_t rect, float radius) {
    if (!ring.shown) return;
    float x0 = std::max(rect.x, ring.clip.x);
    float y0 = std::max(rect.y, ring.clip.y);
    float x1 = std::min(rect.x + rect.w, ring.clip.x + ring.clip.w);
    float y1 = std::min(rect.y + rect.h, ring.clip.y + ring.clip.h);
    if (!(x1 - x0 > 0 && y1 - y0 > 0)) return;
    float g = 3 * ui_scale();
    focus_ring_debt_t& debt = ui.widgets.ring_debt;
    debt.owed = debt.armed = true;
    debt.owing_box = ring.box;
    debt.ring = {rect.x - g, rect.y - g, rect.w + 2 * g, rect.h + 2 * g};
    debt.radius = radius + g;
    debt.ring_clip = ring.clip;
}

void draw_focus_ring(ui_t& ui, const widget_record_t& record, rect_t rect, float radius) {
    owe_focus_ring(ui, record.seen.focus_ring, rect, radius);
}

// ---- Fields and control states ---------------------------------------------------------------

void draw_field(rect_t rect, bool enabled, bool focused, int32_t source, float radius, bool on) {
    const theme_colors_t& c = frame_colors();
    if (radius < 0) radius = 7 * ui_scale();
    draw_rounded_rect(rect, radius, enabled ? c.field_bg : c.field_bg_disabled);
    color_t border = source == FIELD_INHERITED    ? c.control_border_inherited
                     : source == FIELD_OVERRIDDEN ? c.control_border_overridden
                                                  : c.control_border;
    if (enabled && focused) border = c.accent;
    if (!enabled) border = on ? c.on_border_disabled : c.control_border_disabled;
    draw_rounded_border(rect, radius, border, 1);
}

void draw_control_state(rect_t rect, float radius, bool enabled, bool on, bool hovered, bool solid) {
    const theme_colors_t& c = frame_colors();
    if (!enabled) {
        if (solid || on) draw_field(rect, false, false, FIELD_OWN, radius, on);
        return;
    }
    color_t fill;  // none for a flat control at rest
    if (on) {
        fill = c.selected_bg;
    } else if (hovered) {
        fill = solid ? c.control_bg_hover : c.control_bg;
    } else if (solid) {
        fill = c.control_bg;
    }
    if (fill.a > 0) draw_rounded_rect(rect, radius, fill);
}

void draw_drop_box(rect_t rect, float radius, float strength) {
    const theme_colors_t& c = frame_colors();
    color_t fill = c.drop_box_bg;
    fill.a *= strength;
    color_t marker = c.drop_marker;
    marker.a *= strength;
    if (fill.a > 0) draw_rounded_rect(rect, radius, fill);
    if (marker.a > 0) draw_rounded_border({rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2}, radius - 1, marker, 1);
}

void draw_field_box(ui_t& ui, const widget_record_t& record, rect_t rect, std::string_view text,
                    std::span<const text_run_t> runs, bool placeholder, bool enabled, bool focused, bool framed,
                    font_t* font) {
    const theme_colors_t& c = frame_colors();
    const float s = ui_scale();
    if (framed) draw_field(rect, enabled, focused, FIELD_OWN, -1, false);
    color_t ink = !enabled ? c.text_disabled : placeholder ? c.text_muted : c.text;
    if (enabled && !framed && !placeholder) {
        bool lit = focused || (record.seen.control_state & CONTROL_HOVERED);
        ink = lit ? c.text : c.text_dim;
    }
    const float p = 10 * s;
    const float chevron = 0.85f * (font != nullptr ? font->line_height : 0);
    const float inset = framed ? p : 0;
    rect_t text_rect{rect.x + inset, rect.y, rect.w - inset - (chevron + 2 * p), rect.h};
    draw_text_in_rect(font, text, text_rect, ink, text_overflow_t::ELLIPSIS, text_align_t::LEFT, 0,
                      placeholder ? text_runs_t{} : runs, enabled ? 0 : 3, {});
    rect_t square{rect.x + rect.w - chevron - p, rect.y + (rect.h - chevron) / 2, chevron, chevron};
    draw_icon(square, "chevron-down", enabled ? c.text_dim : c.text_disabled, false);
    owe_focus_ring(ui, record.seen.focus_ring, rect, framed ? 7 * s : 0);
}

// ---- The override mark -----------------------------------------------------------------------

namespace {

widget_stays_t override_mark_stays(const widget_record_t&) {
    return {true, true, 5 * ui_scale()};
}

}  // namespace

const widget_kind_t OVERRIDE_MARK_KIND = [] {
    widget_kind_t k;
    k.name = "override mark";
    k.mouse = button_mouse;
    k.key = button_key;
    k.draw = draw_override_mark_slot;
    k.stays_in = override_mark_stays;
    k.frame_key = frame_key_plain;
    return k;
}();

void override_mark_slot(ui_t& ui, id_t id, boxel_sizing_t height, bool shown, bool clickable, int64_t value,
                        std::string_view name) {
    boxel_box_config_t box;
    box.width = boxel_fixed(12 * ui_scale());
    box.height = height;
    if (!shown) {
        boxel_box_begin(ui.layout, id, box);
    } else if (clickable) {
        control_t control;
        control.script_name = std::string(name);
        control.value = value;
        control.focusable = true;
        control.focus_on_press = true;
        control.buttons = BUTTON_LEFT;
        control.hover = true;
        widget_begin(ui, OVERRIDE_MARK_KIND, id, box, {}, control);
    } else {
        widget_begin(ui, OVERRIDE_MARK_KIND, id, box, {});
    }
    boxel_box_end(ui.layout);
}

void draw_override_mark_slot(ui_t& ui, widget_record_t& record, rect_t rect) {
    draw_override_mark(rect.x, rect.y + rect.h / 2, (record.seen.control_state & CONTROL_HOVERED) != 0);
    draw_focus_ring(ui, record, rect, 0);
}

void draw_override_mark(float x, float centre_y, bool hovered) {
    const float s = ui_scale();
    rect_t square =
        hovered ? rect_t{x - 1 * s, centre_y - 5 * s, 10 * s, 10 * s} : rect_t{x, centre_y - 4 * s, 8 * s, 8 * s};
    draw_icon(square, "override", frame_colors().override_mark, false);
}

// ---- The drag chip ---------------------------------------------------------------------------

rect_t draw_drag_chip(point_t point, std::string_view label, std::string_view icon, std::string_view count,
                      std::span<const text_run_t> runs) {
    const theme_colors_t& c = frame_colors();
    const float s = ui_scale();
    font_t* label_font = font_small(false);
    font_t* count_font = font_smaller(false);
    const bool has_icon = !icon.empty();
    const float p = (has_icon ? 10 : 12) * s;
    const float label_width = text_measure(label_font, label, runs, 0, 0, TEXT_NO_LIMIT);
    const float count_width = count.empty() ? 0 : text_measure(count_font, count, {}, 0, 0, TEXT_NO_LIMIT);
    const float w =
        p + (has_icon ? 14 * s + 8 * s : 0) + label_width + (count.empty() ? 0 : 8 * s + count_width) + 12 * s;
    const float h = 30 * s;
    const rect_t chip{point.x + 8 * s, point.y + 5 * s, w, h};

    color_t shadow = c.shadow;
    shadow.a *= 0.7f;
    for (int k = 1; k <= 3; ++k) {
        float g = 2 * static_cast<float>(k) * s;
        draw_rounded_rect({chip.x - g, chip.y - g + 2 * s, chip.w + 2 * g, chip.h + 2 * g}, h / 2 + g, shadow);
    }
    draw_rounded_rect(chip, h / 2, c.card_bg);
    draw_rounded_border(chip, h / 2, c.card_border, 1);

    float x = chip.x + p;
    if (has_icon) {
        draw_icon({x, chip.y + (h - 14 * s) / 2, 14 * s, 14 * s}, icon, c.text_hint, false);
        x += 14 * s + 8 * s;
    }
    const float label_h = label_font != nullptr ? label_font->line_height : 0;
    draw_text_at(label_font, label, x, chip.y + (h - label_h) / 2, c.text, 0, 0, runs, 0, 0, {});
    if (!count.empty()) {
        const float count_h = count_font != nullptr ? count_font->line_height : 0;
        draw_text_at(count_font, count, x + label_width + 8 * s, chip.y + (h - count_h) / 2, c.text_hint, 0, 0, {}, 0,
                     0, {});
    }
    return chip;
}

rect_t p_bottom_line(rect_t rect) {
    const float t = 1 * ui_scale();
    return {rect.x, rect.y + rect.h - t, rect.w, t};
}

}  // namespace vuzar
