// Text buttons, icon buttons and links: building, drawing and their labels' inks. The shared
// activation is in activation.cpp.
//
// A text button is its line height plus 12 high (or a given height) and padded 10 at the sides;
// a fixed width drops all padding. Its icon is min(0.55 × height, line height) square, 5 from
// the label. An icon button is square with its icon at 0.55 of its side.
#include "vuzar/widgets/buttons.h"

#include <algorithm>
#include <array>

#include "vuzar/boxel/text_cache.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/pictures.h"

namespace vuzar {

namespace {

widget_kind_t button_kind() {
    widget_kind_t k = press_kind("button", draw_button);
    k.draw_text = button_text;
    return k;
}
widget_kind_t icon_button_kind() {
    widget_kind_t k = press_kind("icon button", draw_button);
    k.draw_text = icon_button_text;
    return k;
}
widget_kind_t link_kind() {
    widget_kind_t k = press_kind("link", draw_link);
    k.text_ink = link_text_ink;
    return k;
}

// The caller's options as the control of a widget of kind built now.
control_t control_of(const control_t& options, std::string_view part_name, bool enabled, bool on) {
    control_t c = options;
    c.script_name = std::string(part_name);
    c.enabled = enabled;
    c.selected = on;
    return c;
}

}  // namespace

widget_kind_t press_kind(std::string_view name, void (*draw)(ui_t&, widget_record_t&, rect_t)) {
    widget_kind_t k = drawing_kind(name, draw);
    k.mouse = button_mouse;
    k.key = button_key;
    return k;
}

const widget_kind_t BUTTON_KIND = button_kind();
const widget_kind_t ICON_BUTTON_KIND = icon_button_kind();
const widget_kind_t LINK_KIND = link_kind();

button_ink_t p_button_ink(bool enabled, bool primary, bool on, bool danger) {
    const theme_colors_t& c = frame_colors();
    if (!enabled) return {c.text_disabled, ink_state::DISABLED};
    if (primary) return {c.window_bg, ink_state::OWN_DROPPED};
    if (on) return {c.selected_text, ink_state::OWN_DROPPED};
    if (danger) return {c.danger, ink_state::PLAIN};
    return {c.text, ink_state::PLAIN};
}

control_t button_control(bool takes_focus) {
    control_t c;
    c.enabled = true;
    c.focusable = takes_focus;
    c.focus_on_press = true;
    c.hover = true;
    c.buttons = BUTTON_LEFT;
    return c;
}

float widest_width(ui_t& ui, font_t* font, std::string_view text, std::span<const std::string_view> alternates,
                   int64_t index) {
    text_options_t options;
    options.wrap = text_wrap_t::NONE;
    float width = boxel_measure_cached(ui.layout, text, font, measure_text, options)->natural_width;
    if (index >= 0 && index < static_cast<int64_t>(alternates.size()) && !alternates[index].empty()) {
        std::string shown = theme_label_case(alternates[index]);
        width = std::max(width, boxel_measure_cached(ui.layout, shown, font, measure_text, options)->natural_width);
    }
    return width;
}

void button_base(ui_t& ui, id_t id, std::string_view label, const button_decl_t& d) {
    const float scale = ui_scale();
    font_t* font = d.font != nullptr ? d.font : font_ui(false);
    const float h = d.height > 0 ? d.height * scale : font->line_height + 12 * scale;
    const bool has_icon = !d.icon.empty();
    const bool fixed = d.width > 0;
    const bool fitted = !fixed && !d.grow;

    box_decl_t box;
    box.height = boxel_fixed(h);
    box.padding = {10, 10, 0, 0};
    box.align_x = boxel_align_t::CENTRE;
    box.align_y = boxel_align_t::CENTRE;
    if (d.grow) box.width = boxel_grow();
    if (fixed) {
        box.width = boxel_fixed(d.width * scale);
        box.padding = {};
    }
    if (has_icon) box.gap = 5;
    const float icon_size = std::min(0.55f * h, font->line_height);

    std::string shown = theme_label_case(label);
    if (fitted && !d.widest.empty()) {
        std::array<std::string_view, 1> alternates{d.widest};
        float least = 20 * scale + widest_width(ui, font, shown, alternates, 0);
        if (has_icon && icon_get(d.icon) != nullptr) least += 5 * scale + icon_size;
        box.width = boxel_fit(least);
    }

    widget_config_t config;
    config.flags = (d.primary ? button_flags::PRIMARY : 0) | (d.danger ? button_flags::DANGER : 0);
    widget_begin(ui, BUTTON_KIND, id, box_layout(box), config, control_of(d.control, d.part_name, d.enabled, d.on));

    if (has_icon) {
        button_ink_t ink = p_button_ink(d.enabled, d.primary, d.on, d.danger);
        icon_or_text(ui, id, p_part_id(id, 2), d.icon, {}, icon_size / scale, font, ink.color);
    }
    if (!label.empty() || !has_icon) {
        text_decl_t t;
        t.font = font;
        t.options.wrap = text_wrap_t::NONE;
        t.width = boxel_fit();
        t.height = boxel_grow();
        t.alt_letter = d.alt_letter;
        t.runs = d.runs;
        t.fit = fitted ? text_fit_t::LAYOUT : text_fit_t::SHORTEN;
        t.clip = !fitted;
        text_owned(ui, BUTTON_KIND, id, 1, p_part_id(id, 1), shown, t);
    }
    boxel_box_end(ui.layout);
}

void button(ui_t& ui, id_t id, std::string_view label, bool enabled, bool on, bool grow, font_t* font, float width,
            float height, bool primary, bool danger, std::string_view icon, bool takes_focus,
            std::string_view part_name, text_runs_t runs, std::string_view widest) {
    button_decl_t d;
    d.enabled = enabled;
    d.on = on;
    d.grow = grow;
    d.font = font;
    d.width = width;
    d.height = height;
    d.primary = primary;
    d.danger = danger;
    d.icon = icon;
    d.part_name = part_name;
    d.control = button_control(takes_focus);
    d.runs = runs;
    d.widest = widest;
    button_base(ui, id, label, d);
}

void icon_or_text(ui_t& ui, id_t owner, id_t box_id, std::string_view icon, std::string_view fallback, float size,
                  font_t* font, color_t ink) {
    if (icon_get_or_warn(icon) != nullptr) {
        icon_box_colored(ui, box_id, icon, size, ink);
    } else if (!fallback.empty()) {
        text_decl_t t;
        t.font = font;
        t.options.wrap = text_wrap_t::NONE;
        t.fit = text_fit_t::LAYOUT;
        text_owned(ui, ICON_BUTTON_KIND, owner, 1, box_id, fallback, t);
    }
}

void icon_button_base(ui_t& ui, id_t id, std::string_view icon, std::string_view fallback, color_t ink, bool filled,
                      bool enabled, bool on, float size, font_t* font, std::string_view part_name,
                      const control_t& control) {
    box_decl_t box;
    box.width = boxel_fixed(size * ui_scale());
    box.height = box.width;
    box.align_x = boxel_align_t::CENTRE;
    box.align_y = boxel_align_t::CENTRE;
    widget_config_t config;
    config.flags = filled ? button_flags::FILLED : 0;
    config.color = ink;
    widget_begin(ui, ICON_BUTTON_KIND, id, box_layout(box), config, control_of(control, part_name, enabled, on));
    icon_or_text(ui, id, p_part_id(id, 1), icon, fallback, 0.55f * size, font != nullptr ? font : font_ui(false), ink);
    boxel_box_end(ui.layout);
}

void icon_button(ui_t& ui, id_t id, std::string_view icon, std::string_view fallback, bool enabled, bool on, float size,
                 font_t* font, bool takes_focus, std::string_view part_name) {
    const theme_colors_t& c = frame_colors();
    color_t ink = !enabled ? c.text_disabled : on ? c.selected_text : c.text_dim;
    icon_button_base(ui, id, icon, fallback, ink, false, enabled, on, size, font, part_name,
                     button_control(takes_focus));
}

void icon_toggle(ui_t& ui, id_t id, std::string_view icon, std::string_view fallback, bool on, bool enabled, float size,
                 font_t* font, bool takes_focus, std::string_view part_name) {
    const theme_colors_t& c = frame_colors();
    color_t ink = !enabled ? c.text_disabled : on ? c.selected_text : c.text;
    icon_button_base(ui, id, icon, fallback, ink, true, enabled, on, size, font, part_name,
                     button_control(takes_focus));
}

void link(ui_t& ui, id_t id, std::string_view text, bool enabled, const text_style_t& style, font_t* font,
          std::string_view part_name, text_runs_t runs, std::string_view widest) {
    font_t* f = font != nullptr ? font : font_ui(false);
    box_decl_t box;
    box.padding = {0, 0, 1, 1};
    if (!widest.empty()) box.width = boxel_fit(widest_width(ui, f, widest, {}, 0));
    const theme_colors_t& c = frame_colors();
    widget_config_t config;
    config.color =
        enabled ? style_ink(style, c.accent, ink_state::PLAIN) : style_ink(style, c.text_disabled, ink_state::DISABLED);
    widget_begin(ui, LINK_KIND, id, box_layout(box), config,
                 control_of(button_control(true), part_name, enabled, false));
    text_decl_t t;
    t.font = f;
    t.options.wrap = text_wrap_t::NONE;
    t.style = style;
    t.fit = text_fit_t::LAYOUT;
    t.width = boxel_fit();
    t.height = boxel_grow();
    t.runs = runs;
    text_build(ui, p_part_id(id, 1), text, t);
    boxel_box_end(ui.layout);
}

// ---- Drawing ---------------------------------------------------------------------------------

void draw_button(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    if ((state & CONTROL_EXISTS) == 0) return;
    const bool icon = record.kind == &ICON_BUTTON_KIND;
    const float r = icon ? 7 * ui_scale() : rect.h / 2;
    const bool filled = icon ? (record.config.flags & button_flags::FILLED) != 0 : true;
    const bool enabled = (state & CONTROL_ENABLED) != 0;
    const bool hovered = (state & CONTROL_HOVERED) != 0;
    const theme_colors_t& c = frame_colors();
    if (!icon && enabled && (record.config.flags & button_flags::PRIMARY) != 0) {
        draw_rounded_rect(rect, r, hovered ? c.button_primary_hover : c.button_primary);
    } else {
        draw_control_state(rect, r, enabled, (state & CONTROL_SELECTED) != 0, hovered, filled);
        if (filled && enabled) {
            if (!icon && (record.config.flags & button_flags::DANGER) != 0) {
                draw_rounded_rect(rect, r, color_with_alpha(c.danger_border, 0.25f));
            }
            draw_rounded_border(rect, r, c.control_border, 1);
        }
    }
    if (enabled || filled) draw_focus_ring(ui, record, rect, r);
}

void button_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const uint8_t state = label.seen.control_state;
    const uint64_t flags = label.seen.owner_flags;
    button_ink_t ink = p_button_ink((state & CONTROL_ENABLED) != 0, (flags & button_flags::PRIMARY) != 0,
                                    (state & CONTROL_SELECTED) != 0, (flags & button_flags::DANGER) != 0);
    draw_label_text(ui, label, rect, ink.color, ink.state);
}

void icon_button_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    draw_label_text(ui, label, rect, label.seen.owner_color, ink_state::PLAIN);
}

void draw_link(ui_t& ui, widget_record_t& record, rect_t rect) {
    if ((record.seen.control_state & CONTROL_HOVERED) != 0) {
        const float line = 1 * ui_scale();
        draw_rect(snap_rect({rect.x, rect.y + rect.h - line, rect.w, line}), record.config.color);
    }
    draw_focus_ring(ui, record, rect, 0);
}

void link_text_ink(ui_t&, const widget_record_t& label, color_t& color, uint8_t& state) {
    // A lent label sees its lender's control state.
    const bool enabled = (label.seen.control_state & CONTROL_ENABLED) != 0;
    color = enabled ? frame_colors().accent : frame_colors().text_disabled;
    state = enabled ? ink_state::PLAIN : ink_state::DISABLED;
}

}  // namespace vuzar
