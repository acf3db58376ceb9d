// Toggles and checkboxes: building, the mark box's rect, drawing and the label's ink. Flipping
// the bool is part of the shared activation (activation.cpp). See toggles.h.
//
// Sizes (× scale): the control lays its two children out with a gap of 8, centred vertically.
//                  mark box   radius         mark
//   toggle         28 × 16    8 (half high)  knob of radius 6, centred 8 from the left (off) or right (on) end
//   checkbox       16 × 16    3              the "check" icon, only when on
#include "vuzar/widgets/toggles.h"

#include "base/fatal.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"

namespace vuzar {

namespace {

constexpr int64_t LABEL_PART = 1;
constexpr int64_t MARK_PART = 6;

widget_kind_t kind_of(std::string_view name, void (*draw)(ui_t&, widget_record_t&, rect_t)) {
    widget_kind_t k = drawing_kind(name, draw);
    k.draw_text = toggle_text;
    k.fill_seen = toggle_fill_seen;
    k.mouse = button_mouse;
    k.key = button_key;
    return k;
}

void mark_box(ui_t& ui, id_t id, float width, float height) {
    box_decl_t mark;
    mark.width = boxel_fixed(width * ui_scale());
    mark.height = boxel_fixed(height * ui_scale());
    box_begin(ui, p_part_id(id, MARK_PART), mark);
    box_end(ui);
}

void toggle_label(ui_t& ui, const widget_kind_t& kind, id_t id, std::string_view label, font_t* font,
                  text_runs_t runs) {
    if (label.empty()) return;
    text_decl_t t;
    t.font = font;
    t.fit = text_fit_t::LAYOUT;
    t.width = boxel_fit();
    t.height = boxel_grow();
    t.runs = runs;
    text_owned(ui, kind, id, LABEL_PART, p_part_id(id, LABEL_PART), label, t);
}

void build(ui_t& ui, const widget_kind_t& kind, id_t id, std::string_view label, bool* on, bool enabled, font_t* font,
           bool takes_focus, std::string_view part_name, text_runs_t runs) {
    const bool checkbox = &kind == &CHECKBOX_KIND;
    if (on == nullptr) base::fatal(checkbox ? "a checkbox needs its variable" : "a toggle needs its variable");
    const bool value = *on;
    font_t* f = font != nullptr ? font : font_ui(false);

    box_decl_t box;
    box.gap = 8;
    box.align_y = boxel_align_t::CENTRE;
    widget_config_t config;
    config.flags = (value ? toggle_flags::ON : 0) | (enabled ? toggle_flags::ENABLED : 0);
    control_t control;
    control.script_name = std::string(part_name);
    control.memory = on;  // button_activate flips it
    control.enabled = enabled;
    control.focusable = takes_focus;
    control.focus_on_press = true;
    control.hover = true;
    control.buttons = BUTTON_LEFT;
    control.selected = value;
    widget_begin(ui, kind, id, box_layout(box), config, control);
    if (checkbox) {
        mark_box(ui, id, 16, 16);
        toggle_label(ui, kind, id, label, f, runs);
    } else {
        toggle_label(ui, kind, id, label, f, runs);
        mark_box(ui, id, 28, 16);
    }
    boxel_box_end(ui.layout);
}

}  // namespace

const widget_kind_t TOGGLE_KIND = kind_of("toggle", draw_toggle);
const widget_kind_t CHECKBOX_KIND = kind_of("checkbox", draw_checkbox);

void toggle(ui_t& ui, id_t id, std::string_view label, bool* on, bool enabled, font_t* font, bool takes_focus,
            std::string_view part_name, text_runs_t runs) {
    build(ui, TOGGLE_KIND, id, label, on, enabled, font, takes_focus, part_name, runs);
}

void checkbox(ui_t& ui, id_t id, std::string_view label, bool* on, bool enabled, font_t* font, bool takes_focus,
              std::string_view part_name, text_runs_t runs) {
    build(ui, CHECKBOX_KIND, id, label, on, enabled, font, takes_focus, part_name, runs);
}

toggle_colors_t p_toggle_colors(bool enabled, bool on, bool hovered, bool checkbox) {
    const theme_colors_t& c = frame_colors();
    toggle_colors_t t;
    if (!enabled) {
        t = {c.field_bg_disabled, on ? c.on_border_disabled : c.control_border_disabled, c.toggle_knob_disabled,
             c.text_disabled, ink_state::DISABLED};
    } else if (on) {
        t = {c.toggle_on, c.toggle_on_border, c.toggle_knob, c.text_strong, ink_state::PLAIN};
    } else {
        t = {hovered ? c.control_bg : c.field_bg, c.control_border, c.text_dim, c.row_text, ink_state::PLAIN};
    }
    if (checkbox && !on) t.mark = {};
    return t;
}

void toggle_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    if (!seen_part(ui, record, 0, p_part_id(record.id, MARK_PART))) base::fatal("a toggle without its track");
}

namespace {

toggle_colors_t colors_of(const widget_record_t& record) {
    const uint64_t flags = record.config.flags;
    return p_toggle_colors((flags & toggle_flags::ENABLED) != 0, (flags & toggle_flags::ON) != 0,
                           (record.seen.control_state & CONTROL_HOVERED) != 0, record.kind == &CHECKBOX_KIND);
}

}  // namespace

void draw_toggle(ui_t& ui, widget_record_t& record, rect_t) {
    const rect_t t = record.seen.parts[0];
    const float r = t.h * 0.5f;
    const toggle_colors_t c = colors_of(record);
    draw_rounded_rect(t, r, c.fill);
    draw_rounded_border(t, r, c.border, 1);
    const bool on = (record.config.flags & toggle_flags::ON) != 0;
    draw_circle(on ? t.x + t.w - r : t.x + r, t.y + r, r - 2 * ui_scale(), c.mark);
    draw_focus_ring(ui, record, t, r);
}

void draw_checkbox(ui_t& ui, widget_record_t& record, rect_t) {
    const rect_t b = record.seen.parts[0];
    const float r = 3 * ui_scale();
    const toggle_colors_t c = colors_of(record);
    draw_rounded_rect(b, r, c.fill);
    draw_rounded_border(b, r, c.border, 1);
    if (c.mark.a > 0) draw_icon(b, "check", c.mark, false);
    draw_focus_ring(ui, record, b, r);
}

void toggle_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    // A label sees its owner's flags.
    const uint64_t flags = label.seen.owner_flags;
    const toggle_colors_t c =
        p_toggle_colors((flags & toggle_flags::ENABLED) != 0, (flags & toggle_flags::ON) != 0, false, false);
    draw_label_text(ui, label, rect, c.label, c.label_state);
}

}  // namespace vuzar
