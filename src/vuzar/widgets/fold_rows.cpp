// Fold rows and tiles; see fold_rows.h.
#include "vuzar/widgets/fold_rows.h"

#include <algorithm>

#include "vuzar/boxel/floating.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/menus.h"

namespace vuzar {

namespace {

int64_t laid_count(const fold_row_t& row) {
    return std::min<int64_t>(row.count, FOLD_ITEMS_MAX);
}

// A fixed width set on a declared box, its size and least size with it; no padding at width 0.
void fix_width(boxel_box_t* box, float width) {
    if (box == nullptr) return;
    box->config.width = boxel_fixed(width);
    box->size[0] = width;
    box->least[0] = width;
    box->reported_least[0] = width;
    if (width == 0) box->config.padding = {};
}

}  // namespace

namespace {

widget_kind_t picks_kind() {
    widget_kind_t k;
    k.name = "fold picks";
    k.input_end = fold_row_picks;
    return k;
}

}  // namespace

const widget_kind_t FOLD_PICKS_KIND = picks_kind();

id_t p_fold_more_id(id_t row) {
    return p_part_id(row, 0);
}

id_t p_fold_menu_id(id_t row) {
    return p_part_id(row, 3);
}

float p_fold_width(const fold_row_t& row, bool wide, int64_t n) {
    float width = 0;
    for (int64_t i = 0; i < n; ++i) {
        const fold_item_t& item = row.items[static_cast<size_t>(i)];
        width += wide ? item.wide_width : item.narrow_width;
        if (i > 0) width += row.gap;
    }
    if (n < row.count) width += row.more_width + (n >= 1 ? row.gap : 0);
    return width;
}

fold_decision_t p_fold_decide(const fold_row_t& row, float available) {
    const int64_t count = laid_count(row);
    if (p_fold_width(row, true, count) <= available) return {true, count};
    if (p_fold_width(row, false, count) <= available) return {false, count};
    for (int64_t n = count - 1; n >= 1; --n) {
        if (row.items[static_cast<size_t>(n - 1)].separator) continue;
        if (p_fold_width(row, false, n) <= available) return {false, n};
    }
    return {false, 0};
}

bool fold_row_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared) {
    auto* row = static_cast<fold_row_t*>(record.config.data);
    const boxel_box_t* laid = boxel_p_box(ui.layout, record.id);
    if (row == nullptr || laid == nullptr) return false;
    const float x = laid->final_size[0] + 0.01f;
    const uint64_t pass = ui.layout.ids.frame;
    if (row->pass == pass && p_fold_width(*row, row->wide, row->shown) <= x) return false;

    const fold_decision_t decided = p_fold_decide(*row, x);
    const bool first = row->pass != pass;
    row->pass = pass;
    if (first) {
        if (decided.wide) {
            row->wide = true;
            row->shown = row->count;
            return false;
        }
        row->wide = false;
        row->shown = decided.shown;
    } else if (decided.wide != row->wide) {
        row->wide = decided.wide;
        row->shown = decided.shown;
    } else {
        if (decided.shown == row->shown) return false;
        row->shown = decided.shown;
    }

    const float s = ui_scale();
    const bool labels = row->wide && (record.config.flags & fold_flags::ICONS_ONLY) == 0;
    const int64_t count = laid_count(*row);
    for (int64_t i = 0; i < count; ++i) {
        const fold_item_t& item = row->items[static_cast<size_t>(i)];
        boxel_box_t* box = built_box(ui.layout, declared, item.id);
        boxel_box_t* gap = built_box(ui.layout, declared, p_part_id(record.id, 1000 + i));
        if (i >= row->shown) {
            fix_width(box, 0);
            fix_width(gap, 0);
            continue;
        }
        fix_width(gap, i == 0 ? 0 : row->gap);
        if (item.separator) {
            fix_width(box, item.wide_width);
            continue;
        }
        fix_width(box, row->wide ? item.wide_width : item.narrow_width);
        if (box != nullptr) box->config.padding = {0, labels ? 10 * s : 0, 0, 0};
        fix_width(built_box(ui.layout, declared, p_part_id(item.id, 1)), row->wide ? item.label_width : 0);
    }
    fix_width(built_box(ui.layout, declared, p_part_id(record.id, 2)), row->shown < row->count ? row->more_width : 0);
    fix_width(built_box(ui.layout, declared, p_part_id(record.id, 1)),
              row->shown >= 1 && row->shown < row->count ? row->gap : 0);
    built_refit_widths(ui.layout, declared, record.id);
    return true;
}

void fold_row_layout_end(ui_t& ui, widget_record_t& record) {
    auto* row = static_cast<fold_row_t*>(record.config.data);
    if (row == nullptr) return;
    const int64_t shown = std::min(row->shown, row->count);
    if (row->wide != row->wide_drawn || shown != row->shown_drawn) request_redraw();
    if ((record.config.flags & fold_flags::SETTLE_KEYS) != 0) fold_row_keys_settle(ui, record.id, *row, shown);
}

void fold_row_input_end(ui_t& ui, widget_record_t& record) {
    if (record.config.data == nullptr) return;
    if (p_popup(ui.input) != 0 || record.layer != p_top_layer(ui.input)) return;
    const id_t more = p_fold_more_id(record.id);
    if (!p_clicked(ui.input, more)) return;
    bool by_keyboard = false;
    for (const key_event_t& event : ui.key_events) {
        if (event.focus == more && p_key_in(event.matches, key_action::ACTIVATE, KEY_EXTRAS_ANY)) by_keyboard = true;
    }
    menu_open(ui, p_fold_menu_id(record.id), menu_mode_v::DROPDOWN, {more, {}});
    if (menu_state_t* menu = p_open_menu(ui)) menu->keyboard_cues = by_keyboard;
}

void fold_row_menu(ui_t& ui, id_t row_id, fold_row_t& row, std::span<const menu_item_t> entries, font_t* font,
                   std::string_view name) {
    row.menu_id = p_fold_menu_id(row_id);
    if (p_menu_open(ui, row.menu_id) && p_menu_building_layer(ui)) menu_column(ui, 0, entries, font, name, -1);
    boxel_box_config_t box;
    box.width = boxel_fixed(0);
    box.height = boxel_fixed(0);
    widget_config_t config;
    config.data = &row;
    widget_begin(ui, FOLD_PICKS_KIND, p_part_id(row_id, 4), box, config);
    boxel_float(ui.layout, {});
    boxel_box_end(ui.layout);
}

void fold_row_keys_settle(ui_t& ui, id_t row_id, const fold_row_t& row, int64_t shown) {
    input_t& input = ui.input;
    const id_t more_id = p_fold_more_id(row_id);
    // The controls' focus flags may change for the rest of the frame.
    auto* more = const_cast<control_t*>(p_control(input, more_id));
    if (more == nullptr) return;
    bool hidden_enabled = false;
    bool hidden_focused = false;
    id_t last_enabled = 0;
    for (int64_t i = 0; i < laid_count(row); ++i) {
        const fold_item_t& item = row.items[static_cast<size_t>(i)];
        if (item.separator) continue;
        if (auto* control = const_cast<control_t*>(p_control(input, item.id))) control->focusable = i < shown;
        if (i >= shown) {
            hidden_enabled = hidden_enabled || item.enabled;
            hidden_focused = hidden_focused || input.focus_id == item.id;
        } else if (item.enabled) {
            last_enabled = item.id;
        }
    }
    more->focusable = shown < row.count;
    if (shown < row.count) {
        more->enabled = hidden_enabled;
        if (hidden_focused) focus(ui, more_id, input.keyboard_focus);
    } else if (input.focus_id == more_id) {
        focus(ui, last_enabled, input.keyboard_focus);
    }
}

void fold_row_picks(ui_t& ui, widget_record_t& record) {
    const auto* row = static_cast<const fold_row_t*>(record.config.data);
    if (row == nullptr) return;
    const reports_view_t reports = p_reports(ui.input);
    for (int64_t i = reports.count - 1; i >= 0; --i) {
        const report_t& r = reports.data[i];
        if (r.id != row->menu_id || r.code != report_code::PICKED) continue;
        if (r.value >= 1 && r.value <= std::min<int64_t>(row->menu_count, FOLD_ITEMS_MAX)) {
            report_t press;
            press.id = row->menu_ids[static_cast<size_t>(r.value - 1)];
            press.code = report_code::ACTIVATED;
            report(ui.input, press, ui.input.modifiers, false);
        }
        return;
    }
}

// ---- Fold buttons and tiles --------------------------------------------------------------------

void fold_button_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    seen_part(ui, record, 0, p_part_id(record.id, 1));
}

void draw_fold_button(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    if ((state & CONTROL_EXISTS) == 0 || rect.w < 1) return;
    const float s = ui_scale();
    const bool pill = (record.config.flags & fold_flags::PILL) != 0;
    const bool enabled = (state & CONTROL_ENABLED) != 0;
    const bool selected = (state & CONTROL_SELECTED) != 0;
    const float r = pill ? rect.h / 2 : 7 * s;
    const theme_colors_t& c = frame_colors();
    draw_control_state(rect, r, enabled, selected, (state & (CONTROL_HOVERED | CONTROL_PRESSED)) != 0, pill);
    if (pill && enabled) draw_rounded_border(rect, r, c.control_border, 1);
    if ((state & CONTROL_FOCUSABLE) != 0 && (pill || enabled)) {
        const float inset = 3 * s;
        draw_focus_ring(ui, record, {rect.x + inset, rect.y + inset, rect.w - 2 * inset, rect.h - 2 * inset},
                        std::max(0.0f, r - inset));
    }
    font_t* font = record.config.font;
    const rect_t label = record.seen.parts[0];
    if ((record.seen.parts_seen & 1) != 0 && label.w >= 1 && font != nullptr) {
        const color_t ink = selected ? c.selected_text : enabled ? c.text : c.text_disabled;
        draw_text_at(font, record.config.text, label.x, rect.y + (rect.h - font->line_height) / 2, ink, 0, 0, {}, 0, 0,
                     {});
    }
}

void tile_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const control_t* control = p_control(ui.input, record.id);
    if (control != nullptr && control->enabled && control->layer == p_top_layer(ui.input) &&
        p_hovered_within(ui, record.id)) {
        record.seen.seen_flags |= SEEN_TILE_LIT;
    }
}

void draw_tile(ui_t& ui, widget_record_t& record, rect_t rect) {
    const uint8_t state = record.seen.control_state;
    if ((state & CONTROL_EXISTS) == 0) return;
    const float r = 7 * ui_scale();
    const theme_colors_t& c = frame_colors();
    if ((record.seen.seen_flags & SEEN_TILE_LIT) != 0) draw_rounded_rect(rect, r, c.control_bg);
    if ((state & CONTROL_SELECTED) != 0) draw_rounded_border(rect, r, c.accent, 1);
    if ((state & CONTROL_FOCUSABLE) != 0) draw_focus_ring(ui, record, rect, r);
}

}  // namespace vuzar
