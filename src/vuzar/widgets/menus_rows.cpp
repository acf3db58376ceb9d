// The "menu row" widgets of a menu column: plain rows (icon cell, label, detail, shortcut,
// submenu arrow), headings, and lines of tiles (small buttons with an icon over one or two lines
// of text); their drawing and their inks. See menus.h.
//
// A row's detail and shortcut sit in cells of their own; a cell is a "menu row" widget with the
// CELL flag (it draws nothing) so that the texts inside are owned by a widget of the kind and
// drawn by menu_row_text with the row's flags.
//
// Inks and label states by flags, the first that applies:
//   HEADING                        text                 0
//   ENABLED, TILE and CHOSEN       selected_text        2
//   ENABLED and HIGHLIGHTED        row_selected_text    1
//   ENABLED and CHOSEN             text_strong          0
//   ENABLED                        text                 0
//   otherwise                      text_disabled        4
// Details and shortcuts take the hint tone: text_hint in state 0, text_dim in state 1, else the
// row's ink; an enabled chosen row's detail is text_strong.
#include <algorithm>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/images/icons.h"
#include "vuzar/input/keys.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/buttons.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/pictures.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/tooltips.h"

namespace vuzar {

namespace {

widget_kind_t menu_row_kind() {
    widget_kind_t k = press_kind("menu row", draw_menu_row);
    k.draw_text = menu_row_text;
    k.fill_seen = menu_row_fill_seen;
    k.text_ink = menu_row_ink;
    return k;
}

using namespace menu_row_flags;
namespace part = menu_row_part_v;

bool has(uint64_t flags, uint64_t bits) {
    return (flags & bits) == bits;
}

// The control of an enabled or disabled row or tile: activated by a press, never focused.
control_t row_control(bool enabled, std::string_view name) {
    control_t c = button_control(false);
    c.focus_on_press = false;
    c.enabled = enabled;
    c.script_name = std::string(name);
    return c;
}

void row_tooltip(ui_t& ui, const menu_state_t& state, id_t id, const menu_item_t& item) {
    if (item.tooltip.empty()) return;
    tooltip_t t;
    t.id = id;
    t.layer = ui.layer;
    t.text = item.tooltip;
    t.max_width = 320;
    t.delay = 0.5;
    t.beside = p_menu_rect(state);
    tooltip_add(ui, t);
}

// A fixed-width box of a row part; with flags it is a cell that owns the texts inside.
void cell_begin(ui_t& ui, id_t id, float width, boxel_padding_t padding, boxel_align_t align_x, uint64_t flags,
                bool owns) {
    box_decl_t d;
    d.width = boxel_fixed(width);
    d.height = boxel_grow();
    d.padding = padding;
    d.align_x = align_x;
    d.align_y = boxel_align_t::CENTRE;
    if (owns) {
        widget_config_t config;
        config.flags = flags | CELL;
        widget_begin(ui, MENU_ROW_KIND, id, box_layout(d), config);
    } else {
        box_begin(ui, id, d);
    }
}

void owned_text(ui_t& ui, id_t owner, int64_t which, id_t id, std::string_view text, text_runs_t runs, font_t* font,
                boxel_sizing_t width, int32_t underline) {
    text_decl_t t;
    t.font = font;
    t.options.wrap = text_wrap_t::NONE;
    t.fit = text_fit_t::SHORTEN;
    t.width = width;
    t.height = boxel_fit();
    t.runs = runs;
    t.alt_letter = underline;
    text_owned(ui, MENU_ROW_KIND, owner, which, id, text, t);
}

}  // namespace

const widget_kind_t MENU_ROW_KIND = menu_row_kind();

menu_ink_t p_menu_row_ink(uint64_t flags) {
    const theme_colors_t& c = frame_colors();
    if (flags & HEADING) return {c.text, 0};
    if (has(flags, ENABLED | TILE | CHOSEN)) return {c.selected_text, 2};
    if (has(flags, ENABLED | HIGHLIGHTED)) return {c.row_selected_text, 1};
    if (has(flags, ENABLED | CHOSEN)) return {c.text_strong, 0};
    if (flags & ENABLED) return {c.text, 0};
    return {c.text_disabled, 4};
}

void menu_icon(ui_t& ui, id_t id, const menu_item_t& item, float size, color_t color) {
    if (!item.icon.empty() && icon_get_or_warn(item.icon) != nullptr) {
        icon_box_colored(ui, id, item.icon, size, color, item.icon_mirrored);
        return;
    }
    if (item.icon_text.empty()) return;
    text_decl_t t;
    t.font = font_smaller(false);
    t.options.wrap = text_wrap_t::NONE;
    t.fit = text_fit_t::LAYOUT;
    t.style.color = color;
    t.width = boxel_fit();
    t.height = boxel_fixed(t.font->line_height);
    label(ui, id, item.icon_text, t);
}

void menu_row(ui_t& ui, const menu_state_t& state, int64_t column, const menu_item_t& item, font_t* font, id_t id,
              std::string_view name, const menu_row_widths_t& widths, bool current, bool highlighted) {
    const float s = ui_scale();
    const theme_colors_t& colors = frame_colors();
    const menu_column_t& c = state.columns[column];
    box_decl_t box;
    box.width = boxel_grow();
    box.height = boxel_fixed(c.row_height);
    box.padding = {8 + 14 * static_cast<float>(item.indent), 8, 0, 0};
    box.align_y = boxel_align_t::CENTRE;

    widget_config_t config;
    if (item.heading) {
        config.flags = HEADING | (item.divider ? DIVIDER : 0);
        widget_begin(ui, MENU_ROW_KIND, id, box_layout(box), config);
        if (widths.icon_cell > 0) {
            cell_begin(ui, p_part_id(id, part::ICON_CELL), widths.icon_cell, {}, boxel_align_t::START, 0, false);
            box_end(ui);
        }
        text_decl_t t;
        t.font = font;
        t.options.wrap = text_wrap_t::NONE;
        t.fit = text_fit_t::SHORTEN;
        t.width = boxel_grow();
        t.style.tone = text_tone_t::HINT;
        t.runs = item.label_runs;
        text_build(ui, p_part_id(id, part::LABEL), item.label, t);
        boxel_box_end(ui.layout);
        return;
    }

    const bool enabled = item.enabled;
    config.flags = (enabled ? ENABLED : 0) | (current ? CURRENT : 0) | (item.divider ? DIVIDER : 0) |
                   (item.checked ? CHECKED : 0) | (!item.submenu.empty() ? SUBMENU : 0) | (item.chosen ? CHOSEN : 0) |
                   (highlighted && enabled ? HIGHLIGHTED : 0);
    widget_begin(ui, MENU_ROW_KIND, id, box_layout(box), config, row_control(enabled, name));
    row_tooltip(ui, state, id, item);

    if (widths.icon_cell > 0) {
        cell_begin(ui, p_part_id(id, part::ICON_CELL), widths.icon_cell, {}, boxel_align_t::START, 0, false);
        if (!item.checked) {
            const color_t ink = !enabled ? colors.text_disabled : item.chosen ? colors.accent : colors.text_dim;
            menu_icon(ui, p_part_id(id, part::ICON), item, (widths.icon_cell - 6 * s) / s, ink);
        }
        box_end(ui);
    }
    const bool cues = state.keyboard_cues || p_key_held(KEY_ALT);
    const auto underline = static_cast<int32_t>(cues && item.mnemonic >= 0 ? item.mnemonic + 1 : 0);
    owned_text(ui, id, part::LABEL, p_part_id(id, part::LABEL), item.label, item.label_runs, font, boxel_grow(),
               underline);
    if (widths.detail > 0) {
        const id_t cell = p_part_id(id, part::DETAIL_CELL);
        cell_begin(ui, cell, 12 * s + widths.detail, {12, 0, 0, 0}, boxel_align_t::START, config.flags, true);
        if (!item.detail.empty()) {
            owned_text(ui, cell, part::DETAIL, p_part_id(id, part::DETAIL), item.detail, item.detail_runs, font,
                       boxel_grow(), 0);
        }
        boxel_box_end(ui.layout);
    }
    if (widths.shortcut > 0) {
        const id_t cell = p_part_id(id, part::SHORTCUT_CELL);
        cell_begin(ui, cell, 16 * s + widths.shortcut, {}, boxel_align_t::END, config.flags, true);
        if (!item.shortcut.empty()) {
            owned_text(ui, cell, part::SHORTCUT, p_part_id(id, part::SHORTCUT), item.shortcut, {}, font, boxel_fit(),
                       0);
        }
        boxel_box_end(ui.layout);
    }
    if (widths.arrow > 0) {
        cell_begin(ui, p_part_id(id, part::SUBMENU_ARROW), 12 * s + widths.arrow, {}, boxel_align_t::START, 0, false);
        box_end(ui);
    }
    boxel_box_end(ui.layout);
}

void menu_tiles(ui_t& ui, const menu_state_t& state, int64_t column, id_t line_id, int64_t row, const menu_item_t& item,
                float tile_width, float tile_height) {
    const float s = ui_scale();
    const theme_colors_t& colors = frame_colors();
    const menu_column_t& c = state.columns[column];
    box_decl_t line;
    line.width = boxel_grow();
    line.height = boxel_fixed(tile_height + 6 * s);
    line.padding = {0, 0, 3, 3};
    line.gap = 3;
    line.align_y = boxel_align_t::CENTRE;
    if (item.divider) {
        widget_config_t config;
        config.flags = DIVIDER;
        widget_begin(ui, MENU_ROW_KIND, line_id, box_layout(line), config);
    } else {
        box_begin(ui, line_id, line);
    }
    for (size_t t = 0; t < item.tiles.size(); t++) {
        const menu_item_t& tile = item.tiles[t];
        const menu_row_t& r = c.rows[static_cast<size_t>(row) + t];
        if (t > 0 && tile.divider) {
            box_decl_t d;
            d.width = boxel_fixed(12 * s + 1);
            d.height = boxel_fixed(34 * s);
            d.padding = {6, 0, 0, 0};
            box_begin(ui, p_part_id(r.id, part::DIVIDER_BOX), d);
            box_decl_t rule;
            rule.width = boxel_fixed(1);
            rule.height = boxel_grow();
            box_begin(ui, p_part_id(r.id, part::DIVIDER_LINE), rule, colors.divider);
            box_end(ui);
            box_end(ui);
        }
        const bool highlighted = tile.enabled && c.highlight == row + static_cast<int64_t>(t);
        widget_config_t config;
        config.flags =
            TILE | (tile.enabled ? ENABLED : 0) | (tile.chosen ? CHOSEN : 0) | (highlighted ? HIGHLIGHTED : 0);
        box_decl_t b;
        b.direction = boxel_direction_t::TOP_TO_BOTTOM;
        b.width = boxel_fixed(tile_width);
        b.height = boxel_fixed(tile_height);
        b.padding = {0, 0, 6, 0};
        b.gap = 3;
        b.align_x = boxel_align_t::CENTRE;
        widget_begin(ui, MENU_ROW_KIND, r.id, box_layout(b), config, row_control(tile.enabled, tile.name));
        row_tooltip(ui, state, r.id, tile);
        box_decl_t cell;
        cell.width = boxel_grow();
        cell.height = boxel_fixed(15 * s);
        cell.align_x = boxel_align_t::CENTRE;
        cell.align_y = boxel_align_t::CENTRE;
        box_begin(ui, p_part_id(r.id, part::ICON_CELL), cell);
        const color_t ink = !tile.enabled ? colors.text_disabled
                            : tile.chosen ? colors.selected_text
                            : highlighted ? colors.row_selected_text
                                          : colors.text;
        menu_icon(ui, p_part_id(r.id, part::ICON), tile, 13, ink);
        box_end(ui);
        owned_text(ui, r.id, part::LABEL, p_part_id(r.id, part::LABEL), tile.label, tile.label_runs,
                   font_smaller(false), boxel_fit(), 0);
        if (!tile.shortcut.empty()) {
            owned_text(ui, r.id, part::SHORTCUT, p_part_id(r.id, part::SHORTCUT), tile.shortcut, {},
                       font_smallest(false), boxel_fit(), 0);
        }
        boxel_box_end(ui.layout);
    }
    box_end(ui);
}

// ---- Drawing -----------------------------------------------------------------------------------

void menu_row_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    if (record.config.flags & (CELL | TILE | HEADING)) return;
    seen_part(ui, record, 0, p_part_id(record.id, part::ICON_CELL));
    seen_part(ui, record, 1, p_part_id(record.id, part::SUBMENU_ARROW));
}

void draw_menu_row(ui_t&, widget_record_t& record, rect_t rect) {
    const uint64_t flags = record.config.flags;
    if (flags & CELL) return;
    const float s = ui_scale();
    const float radius = 7 * s;
    const theme_colors_t& c = frame_colors();
    const bool enabled = (flags & ENABLED) != 0;
    if (flags & TILE) {
        if (flags & CHOSEN) {
            if (enabled && c.selected_bg.a > 0) draw_rounded_rect(rect, radius, c.selected_bg);
            if (!enabled) draw_field(rect, false, false, FIELD_OWN, radius, false);
            if (flags & HIGHLIGHTED) {
                draw_rounded_border({rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2}, radius - 1, c.selected_text, 1);
            }
        } else if (flags & HIGHLIGHTED) {
            draw_rounded_rect(rect, radius, c.row_selected);
        }
        return;
    }
    if (!(flags & HEADING)) {
        draw_row_back(rect, radius, (flags & HIGHLIGHTED) != 0, false, (flags & CURRENT) != 0, false, false, false,
                      false);
    }
    if (flags & DIVIDER) draw_rect(snap_rect({rect.x + 8 * s, rect.y, std::max(0.0f, rect.w - 16 * s), s}), c.divider);
    const widget_seen_t& seen = record.seen;
    if ((flags & CHECKED) && (seen.parts_seen & 1)) {
        const rect_t cell = seen.parts[0];
        const float side = std::max(0.0f, cell.w - 6 * s);
        draw_icon({cell.x, cell.y + (cell.h - side) / 2, side, side}, "check", enabled ? c.accent : c.text_disabled,
                  false);
    }
    if ((flags & SUBMENU) && (seen.parts_seen & 2)) {
        const rect_t cell = seen.parts[1];
        const float side = std::max(0.0f, cell.w - 12 * s);
        draw_icon({cell.x + 12 * s, cell.y + (cell.h - side) / 2, side, side}, "chevron",
                  enabled ? c.text_hint : c.text_disabled, false);
    }
}

void menu_row_ink(ui_t&, const widget_record_t& label, color_t& color, uint8_t& state) {
    const menu_ink_t ink = p_menu_row_ink(label.seen.owner_flags);
    color = ink.color;
    state = ink.state;
}

void menu_row_text(ui_t& ui, widget_record_t& label, rect_t rect) {
    const uint64_t flags = label.seen.owner_flags;
    const menu_ink_t ink = p_menu_row_ink(flags);
    const theme_colors_t& c = frame_colors();
    const int64_t which = label.config.part;
    if (which == part::LABEL) {
        draw_label_text(ui, label, rect, ink.color, ink.state);
        return;
    }
    if (which == part::DETAIL && has(flags, ENABLED | CHOSEN) && !(flags & TILE)) {
        draw_label_text(ui, label, rect, c.text_strong, 0);
        return;
    }
    const color_t hint = ink.state == 0 ? c.text_hint : ink.state == 1 ? c.text_dim : ink.color;
    draw_label_text(ui, label, rect, hint, ink.state);
}

}  // namespace vuzar
