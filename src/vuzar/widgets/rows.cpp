// Rows: opening a row, the complete one-label, two-line and sidebar rows, the detail text, and
// the kind's drawing, seen state, ink, mouse and key slots. See rows.h.
//
// Sizes (× scale):
//   every row           4 more padding at the left and right than given
//   highlight           the rect inset by min(4, half the width) at the sides; corners 7
//   unfocused outline   1 wide; no top or bottom edge where joined
//   row                 line height + 12 high (or given); padding 8 at the sides
//   two-line row        8 + extra + title line + subtitle line; padding 12 + 11 × indent, 12, 4, 4 + extra
//   sidebar row         line height + 6; padding 13 + 11 × indent, 13
//   detail              8 + its width, the text 8 from the box's left edge
//
// Ink lent to the labels inside, first match wins:
//   disabled          text_disabled       4
//   dimmed            text_disabled       3 (coloured runs blend halfway toward it)
//   selected          row_selected_text   1
//   row text colour   row_text            0
//   otherwise         text                0
#include "vuzar/widgets/rows.h"

#include <algorithm>

#include "vuzar/draw/shapes.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/scroll.h"

namespace vuzar {

namespace {

constexpr int64_t TITLE_PART = 1;
constexpr int64_t DETAIL_PART = 2;
constexpr int64_t MARK_PART = 3;
constexpr int64_t SUBTITLE_PART = 4;
constexpr int64_t COLUMN_PART = 5;
constexpr int64_t DETAIL_BOX_PART = 6;

widget_kind_t row_kind() {
    widget_kind_t k = drawing_kind("row", draw_row);
    k.menu_key = true;
    k.fill_seen = row_fill_seen;
    k.text_ink = row_text_ink;
    k.mouse = row_mouse;
    k.key = row_key;
    return k;
}

// Whether the innermost scroll area around the row being opened is a focusable list's.
bool in_focusable_list(const ui_t& ui) {
    const widgets_t& w = ui.widgets;
    for (size_t i = w.open.size(); i-- > 0;) {
        const widget_record_t& r = w.records[static_cast<size_t>(w.open[i].record)];
        if (r.kind == &SCROLL_KIND) return (r.config.flags & SCROLL_OF_FOCUSABLE_LIST) != 0;
    }
    return false;
}

void report_row(ui_t& ui, id_t id, int64_t code) {
    report_t r;
    r.id = id;
    r.code = code;
    report(ui, r, false);
}

}  // namespace

const widget_kind_t ROW_KIND = row_kind();

float row_height_px(ui_t&, float height) {
    if (height > 0) return height * ui_scale();
    return font_ui(false)->line_height + 12 * ui_scale();
}

// ---- Opening rows --------------------------------------------------------------------------

void row_base(ui_t& ui, id_t id, const row_decl_t& d) {
    box_decl_t box;
    box.width = d.width;
    box.height = d.height;
    box.gap = d.gap;
    box.padding = {d.padding.left + 4, d.padding.right + 4, d.padding.top, d.padding.bottom};
    box.align_x = d.align_x;
    box.align_y = d.align_y;
    widget_config_t config;
    config.flags = (d.current ? row_flags::CURRENT : 0) | (d.joined_above ? row_flags::JOINED_ABOVE : 0) |
                   (d.joined_below ? row_flags::JOINED_BELOW : 0) | (d.dimmed ? row_flags::DIMMED : 0) |
                   (d.row_text ? row_flags::ROW_TEXT : 0) | (d.clickable ? 0 : row_flags::NOT_CLICKABLE);
    control_t control;
    control.script_name = std::string(d.part_name);
    control.enabled = d.enabled;
    control.focusable = d.clickable && d.takes_focus && !in_focusable_list(ui);
    control.focus_on_press = true;
    control.selected = d.selected;
    control.hover = d.clickable && d.enabled && d.hover;
    control.press_report_modifiers = d.selected && d.release_activates;
    control.buttons = d.clickable ? BUTTON_LEFT | BUTTON_RIGHT : 0;
    control.value = d.value;
    widget_begin(ui, ROW_KIND, id, box_layout(box), config, control);
}

void row_begin(ui_t& ui, id_t id, float height, row_decl_t decl) {
    decl.height = boxel_fixed(row_height_px(ui, height));
    decl.row_text = false;
    decl.hover = true;
    row_base(ui, id, decl);
}

void row_begin(ui_t& ui, id_t id, boxel_sizing_t height, row_decl_t decl) {
    if (height.kind == boxel_sizing_kind_t::FIT) height.min = std::max(height.min, row_height_px(ui, 0));
    decl.height = height;
    decl.row_text = false;
    decl.hover = true;
    row_base(ui, id, decl);
}

void row_end(ui_t& ui) {
    boxel_box_end(ui.layout);
}

// ---- Complete rows -------------------------------------------------------------------------

void row(ui_t& ui, id_t id, std::string_view text, bool selected, float height, bool enabled, bool clickable,
         bool current, std::string_view part_name, bool joined_above, bool joined_below, text_runs_t runs) {
    row_decl_t d;
    d.selected = selected;
    d.height = boxel_fixed(row_height_px(ui, height));
    d.enabled = enabled;
    d.clickable = clickable;
    d.current = current;
    d.part_name = part_name;
    d.width = boxel_grow();
    d.joined_above = joined_above;
    d.joined_below = joined_below;
    d.padding = {4, 4, 0, 0};
    d.align_y = boxel_align_t::CENTRE;
    row_base(ui, id, d);
    text_decl_t t;
    t.font = font_ui(false);
    t.width = boxel_grow();
    t.height = boxel_grow();
    t.runs = runs;
    text_build(ui, p_part_id(id, TITLE_PART), text, t);
    row_end(ui);
}

namespace {

void override_mark_of(ui_t& ui, id_t id, bool shown) {
    if (shown) override_mark_slot(ui, p_part_id(id, MARK_PART), boxel_grow(), true, false, 0, {});
}

}  // namespace

void row_with_subtitle_base(ui_t& ui, id_t id, const subtitle_row_t& row) {
    const float s = ui_scale();
    font_t* title_font = font_small(false);
    font_t* subtitle_font = font_smaller(false);
    const float height = row.height > 0
                             ? row.height * s
                             : (8 + row.extra_room) * s + title_font->line_height + subtitle_font->line_height;
    row_decl_t d;
    d.selected = row.selected;
    d.height = boxel_fixed(height);
    d.enabled = row.enabled;
    d.takes_focus = true;
    d.part_name = row.part_name;
    d.width = boxel_grow();
    const float indent = 11 * static_cast<float>(row.indent);
    d.padding = {8 + indent, 8, 4, 4 + row.extra_room};
    d.align_y = boxel_align_t::CENTRE;
    d.dimmed = row.dimmed;
    row_base(ui, id, d);
    override_mark_of(ui, id, row.override_mark);

    box_decl_t column;
    column.direction = boxel_direction_t::TOP_TO_BOTTOM;
    column.width = boxel_grow();
    box_begin(ui, p_part_id(id, COLUMN_PART), column);
    text_decl_t title;
    title.font = title_font;
    title.width = boxel_grow();
    title.height = boxel_fixed(title_font->line_height);
    title.runs = row.title_runs;
    text_build(ui, p_part_id(id, TITLE_PART), row.title, title);
    text_decl_t subtitle;
    subtitle.font = subtitle_font;
    subtitle.fit = text_fit_t::SHORTEN_OR_NOTHING;
    subtitle.width = boxel_grow();
    subtitle.height = boxel_fixed(subtitle_font->line_height);
    subtitle.runs = row.subtitle_runs;
    if (row.selected && !row.dimmed) subtitle.style.color = frame_colors().accent;
    text_build(ui, p_part_id(id, SUBTITLE_PART), row.subtitle, subtitle);
    box_end(ui);
    sidebar_detail(ui, id, row.detail, row.detail_style, row.detail_runs);
    row_end(ui);
}

void row_with_subtitle(ui_t& ui, id_t id, std::string_view title, std::string_view subtitle, bool selected, bool dimmed,
                       bool enabled, std::string_view part_name, float height, text_runs_t title_runs,
                       text_runs_t subtitle_runs) {
    subtitle_row_t row;
    row.title = title;
    row.subtitle = subtitle;
    row.selected = selected;
    row.dimmed = dimmed;
    row.enabled = enabled;
    row.part_name = part_name;
    row.height = height;
    row.title_runs = title_runs;
    row.subtitle_runs = subtitle_runs;
    row_with_subtitle_base(ui, id, row);
}

void sidebar_row(ui_t& ui, id_t id, const subtitle_row_t& row) {
    if (!row.subtitle.empty()) {
        subtitle_row_t two = row;
        two.extra_room = 2;
        two.height = 0;
        row_with_subtitle_base(ui, id, two);
        return;
    }
    font_t* font = font_ui(false);
    row_decl_t d;
    d.selected = row.selected;
    d.height = boxel_fixed(font->line_height + 6 * ui_scale());
    d.enabled = row.enabled;
    d.takes_focus = true;
    d.part_name = row.part_name;
    d.width = boxel_grow();
    d.padding = {9 + 11 * static_cast<float>(row.indent), 9, 0, 0};
    d.align_y = boxel_align_t::CENTRE;
    d.dimmed = row.dimmed;
    d.row_text = true;
    row_base(ui, id, d);
    override_mark_of(ui, id, row.override_mark);
    text_decl_t title;
    title.font = font;
    title.width = boxel_grow();
    title.height = boxel_grow();
    title.runs = row.title_runs;
    text_build(ui, p_part_id(id, TITLE_PART), row.title, title);
    sidebar_detail(ui, id, row.detail, row.detail_style, row.detail_runs);
    row_end(ui);
}

void sidebar_detail(ui_t& ui, id_t row_id, std::string_view detail, const text_style_t& style, text_runs_t runs) {
    if (detail.empty()) return;
    font_t* font = font_mono_smallest(false);
    if (font == nullptr) font = font_ui(false);
    const float w = text_measure(font, detail, runs, 0, 0, TEXT_NO_LIMIT);
    box_decl_t box;
    box.width = boxel_fixed(w + 8 * ui_scale());
    box.height = boxel_grow();
    box.padding = {8, 0, 0, 0};
    box_begin(ui, p_part_id(row_id, DETAIL_BOX_PART), box);
    text_decl_t t;
    t.font = font;
    t.style = style;
    if (t.style.color.a <= 0 && t.style.tone == text_tone_t::NORMAL) t.style.tone = text_tone_t::HINT;
    t.fit = text_fit_t::WHOLE;
    t.width = boxel_fixed(w);
    t.height = boxel_grow();
    t.runs = runs;
    text_build(ui, p_part_id(row_id, DETAIL_PART), detail, t);
    box_end(ui);
}

// ---- Seen state and drawing ----------------------------------------------------------------

void row_seen_unfocused(ui_t& ui, widget_record_t& record, id_t container) {
    const input_t& input = ui.input;
    if (p_depth_within(input, p_layer_focus(input, record.layer), container) < 0) {
        record.seen.seen_flags |= SEEN_ROW_UNFOCUSED;
    }
}

bool p_hovered_either(const ui_t& ui, id_t a, id_t b) {
    const input_t& input = ui.input;
    if (input.keyboard_focus || ui.hovered == 0 || (ui.hovered != a && ui.hovered != b)) return false;
    return input.press_buttons == 0 || input.press_id == a || input.press_id == b;
}

void row_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const input_t& input = ui.input;
    const control_t* control = p_control(input, record.id);
    if (control == nullptr) return;
    if (control->selected) {
        for (int64_t i = 0; i < control->ancestors_count; ++i) {
            const control_t* above =
                p_control(input, input.ancestor_ids[static_cast<size_t>(control->ancestors_first + i)]);
            if (above != nullptr && above->focus_inside) {
                row_seen_unfocused(ui, record, above->id);
                break;
            }
        }
    }
    const bool clickable = (record.config.flags & row_flags::NOT_CLICKABLE) == 0;
    if (clickable && control->hover && control->enabled && record.layer == p_top_layer(input) &&
        p_hovered_within(ui, record.id)) {
        record.seen.seen_flags |= SEEN_ROW_HOVERED;
    }
}

rect_t p_row_highlight(rect_t rect) {
    const float e = std::min(4 * ui_scale(), 0.5f * rect.w);
    return {rect.x + e, rect.y, rect.w - 2 * e, rect.h};
}

void draw_row_back(rect_t rect, float radius, bool selected, bool hovered, bool current, bool lightly_selected,
                   bool joined_above, bool joined_below, bool unfocused) {
    const theme_colors_t& c = frame_colors();
    if (selected) {
        const float top = joined_above ? 0 : radius;
        const float bottom = joined_below ? 0 : radius;
        const float radii[4] = {top, top, bottom, bottom};
        if (unfocused) {
            const float line = 1 * ui_scale();
            const float widths[4] = {line, line, joined_above ? 0 : line, joined_below ? 0 : line};
            draw_uneven_rect(rect, radii, widths, c.row_selected_unfocused, true);
        } else {
            const float none[4] = {0, 0, 0, 0};
            draw_uneven_rect(rect, radii, none, c.row_selected, false);
        }
        return;
    }
    if (current) draw_rounded_rect(rect, radius, c.row_current);
    if (lightly_selected) draw_rounded_rect(rect, radius, c.row_lightly_selected);
    if (hovered) draw_rounded_rect(rect, radius, c.control_bg);
}

void draw_row(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    if ((state & CONTROL_EXISTS) == 0) return;
    const rect_t highlight = p_row_highlight(rect);
    const float radius = 7 * ui_scale();
    const uint64_t flags = record.config.flags;
    const uint32_t seen = record.seen.seen_flags;
    draw_row_back(highlight, radius, (state & CONTROL_SELECTED) != 0, (seen & SEEN_ROW_HOVERED) != 0,
                  (flags & row_flags::CURRENT) != 0, false, (flags & row_flags::JOINED_ABOVE) != 0,
                  (flags & row_flags::JOINED_BELOW) != 0, (seen & SEEN_ROW_UNFOCUSED) != 0);
    if ((state & CONTROL_FOCUSABLE) != 0) draw_focus_ring(ui, record, highlight, radius);
}

void row_text_ink(ui_t&, const widget_record_t& label, color_t& color, uint8_t& state) {
    // A lent label sees its lender's control state and flags.
    const theme_colors_t& c = frame_colors();
    const uint8_t control = label.seen.control_state;
    const uint64_t flags = label.seen.owner_flags;
    if ((control & CONTROL_ENABLED) == 0) {
        color = c.text_disabled;
        state = ink_state::DISABLED;
    } else if ((flags & row_flags::DIMMED) != 0) {
        color = c.text_disabled;
        state = ink_state::DIMMED;
    } else if ((control & CONTROL_SELECTED) != 0) {
        color = c.row_selected_text;
        state = ink_state::SELECTED;
    } else {
        color = (flags & row_flags::ROW_TEXT) != 0 ? c.row_text : c.text;
        state = ink_state::PLAIN;
    }
}

// ---- Input ---------------------------------------------------------------------------------

bool row_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event) {
    if (event.kind == MOUSE_PRESS && event.button == BUTTON_RIGHT) {
        report_row(ui, control.id, report_code::MENU_REQUESTED);
        return true;
    }
    // Whether a press activates on release was fixed when its session started.
    const input_t& input = ui.input;
    const bool in_session = input.press_buttons != 0 && input.press_id == control.id;
    const bool on_release = in_session ? input.keep_press_modifiers : control.press_report_modifiers;
    if (event.kind == MOUSE_RELEASE) {
        // Only the left button's release: a right click has had its code 6 at the press.
        if (!on_release || !event.clicked || event.button != BUTTON_LEFT) return false;
        report_row(ui, control.id, report_code::ROW_PRESSED);
        return true;
    }
    if (event.kind != MOUSE_PRESS) return false;
    if (!on_release) report_row(ui, control.id, report_code::ROW_PRESSED);
    if (event.click_count == 2) report_row(ui, control.id, report_code::ROW_DOUBLE_CLICKED);
    return true;
}

bool row_key(ui_t& ui, const control_t& control, const platform_event_t& event) {
    if (!p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) return false;
    if (!event.repeat) report_row(ui, control.id, report_code::ROW_PRESSED);
    return true;
}

}  // namespace vuzar
