// Tags: small rounded labels in a colour, optionally clicked with the left button, the right or
// both. See buttons.h.
//
// A tag is padded 6 at the sides and 2 above and below, with corners of 7. Its colours come from
// the one colour it is given: a filled tag's fill is pushed towards the theme colour nearest to
// it until its ink reads at 4.5:1; an outlined tag sits on the field colour tinted by 16 % of
// the colour's alpha, its text pushed towards the text colour until it reads at 4.5:1, and its
// border falls back to the text colour when the colour itself reads below 3:1 on the tint.
#include <algorithm>

#include "base/fatal.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/color.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"

namespace vuzar {

namespace {

color_t mix(color_t a, color_t b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

widget_kind_t tag_kind() {
    widget_kind_t k = drawing_kind("tag", draw_tag_fill);
    k.draw_after = draw_tag_border;
    k.draw_text = tag_text;
    k.mouse = tag_mouse;
    k.see_through = true;
    return k;
}

}  // namespace

const widget_kind_t TAG_KIND = tag_kind();

filled_colors_t filled_colors(color_t fill) {
    const theme_colors_t& c = frame_colors();
    const bool bg_ink = color_p_contrast(c.window_bg, fill) >= color_p_contrast(c.text, fill);
    const color_t ink = bg_ink ? c.window_bg : c.text;
    const color_t target = bg_ink ? c.text : c.window_bg;
    return {ink, color_p_readable(fill, ink, target, 4.5f)};
}

tag_colors_t tag_colors(color_t color, bool filled, bool enabled) {
    const theme_colors_t& c = frame_colors();
    tag_colors_t out{c.field_bg, c.control_border, c.text_disabled};
    if (!enabled) {
        out.fill = c.field_bg_disabled;
        out.border = c.control_border_disabled;
        if (filled) {
            filled_colors_t f = filled_colors(mix(color, c.field_bg_disabled, 0.5f));
            out.fill = f.fill;
            out.text = color_p_readable(mix(f.ink, f.fill, 0.5f), f.fill, f.ink, 3.0f);
        } else {
            out.text = color_p_readable(c.text_disabled, c.field_bg_disabled, c.text, 3.0f);
        }
        return out;
    }
    if (filled) {
        filled_colors_t f = filled_colors(color);
        out.fill = f.fill;
        out.text = f.ink;
    } else if (color.a > 0) {
        const float k = color.a * 0.16f;
        out.fill = mix(c.field_bg, color, k);
        out.fill.a = c.field_bg.a;
        out.text = color_p_readable(color, out.fill, c.text, 4.5f);
        out.border = color_p_contrast(color, out.fill) >= 3.0f ? color : out.text;
    }
    return out;
}

look_t tag_box_look(const widget_record_t& record) {
    const uint64_t flags = record.config.flags;
    const bool filled = (flags & tag_flags::FILLED) != 0;
    tag_colors_t colors = tag_colors(record.config.color, filled, (flags & tag_flags::DISABLED) == 0);
    const uint8_t state = record.seen.control_state;
    if ((flags & tag_flags::TAKES_LEFT) != 0 && (state & CONTROL_HOVERED) != 0 && (state & CONTROL_ENABLED) != 0) {
        colors.fill = mix(colors.fill, colors.text, 0.12f);
    }
    const float r = 7 * ui_scale();
    const float w = filled ? 0.0f : 1.0f;
    return look_of(colors.fill, colors.border, {r, r, r, r}, {w, w, w, w});
}

void tag(ui_t& ui, id_t id, std::string_view text, color_t color, bool filled, font_t* font, bool enabled,
         text_runs_t runs, uint8_t buttons) {
    base::fatal_if(filled && color.a <= 0, "a filled tag needs a colour");
    base::fatal_if((buttons & BUTTON_MIDDLE) != 0, "a tag takes the left button, the right or both");
    if (font == nullptr) font = font_mono_smallest(false);

    box_decl_t box;
    box.padding = {6, 6, 2, 2};
    const bool left = (buttons & BUTTON_LEFT) != 0;
    widget_config_t config;
    config.flags =
        (filled ? tag_flags::FILLED : 0) | (enabled ? 0 : tag_flags::DISABLED) | (left ? tag_flags::TAKES_LEFT : 0);
    config.color = color;
    config.draw_order = 1;
    if (buttons != 0) {
        control_t control;
        control.enabled = enabled;
        control.focus_on_press = true;
        control.hover = left;
        control.buttons = buttons;
        widget_begin(ui, TAG_KIND, id, box_layout(box), config, control);
    } else {
        widget_begin(ui, TAG_KIND, id, box_layout(box), config);
    }
    text_decl_t t = one_line_text(font);
    t.runs = runs;
    text_owned(ui, TAG_KIND, id, 0, p_part_id(id, 1), text, t);
    boxel_box_end(ui.layout);
}

void draw_tag_fill(ui_t&, widget_record_t& record, rect_t rect) {
    const look_t look = tag_box_look(record);
    draw_uneven_rect(rect, look.radii, look.widths, look.fill, false);
}

void draw_tag_border(ui_t&, widget_record_t& record, rect_t rect) {
    const look_t look = tag_box_look(record);
    draw_uneven_rect(rect, look.radii, look.widths, look.border, true);
}

void tag_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const uint64_t flags = label.seen.owner_flags;
    const tag_colors_t colors =
        tag_colors(label.seen.owner_color, (flags & tag_flags::FILLED) != 0, (flags & tag_flags::DISABLED) == 0);
    draw_label_text(ui, label, rect, colors.text, ink_state::PLAIN);
}

bool tag_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind == MOUSE_PRESS && event.button == BUTTON_RIGHT) {
        report_t r;
        r.id = control.id;
        r.code = report_code::MENU_REQUESTED;
        report(ui, r, false);
        return true;
    }
    return button_mouse(ui, control, event);
}

}  // namespace vuzar
