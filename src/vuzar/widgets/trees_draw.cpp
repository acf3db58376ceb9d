// Tree rows' looks and their glide: the drawn place and indent of a row move toward its new
// place when rows above it open, close or reorder; the parts of a row (arrow, icon, label,
// detail); its back, inks, chevron and icon; the joined back of adjacent current rows; the drag
// highlights; the slots of the kind "tree row". See trees.h.
//
// Glide: f = min(1, dt × rate) of the remaining distance per build, rate 15 per second (12 for
// the row just dropped), snapping within half a pixel. Only a row built within the last 0.25 s
// glides: one shown for the first time, or back after a longer absence, is drawn at its place.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "vuzar/boxel/text_cache.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/images/icons.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/text/font.h"
#include "vuzar/text/text_run.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/rows.h"
#include "vuzar/widgets/trees.h"

namespace vuzar {

namespace {

constexpr double RECENT = 0.25;
constexpr double LANDED_SECONDS = 1.4;

const tree_state_t& tree_of(const widget_record_t& record) {
    return *static_cast<const tree_state_t*>(record.config.data);
}
const tree_row_record_t& row_of(const widget_record_t& record) {
    return tree_of(record).rows[static_cast<size_t>(record.config.part)];
}

bool p_dragging_it(const tree_state_t& tree, const tree_row_record_t& r) {
    return tree.drag_row != 0 && (r.id == tree.drag_row || r.carried);
}

}  // namespace

// ---- Glide -----------------------------------------------------------------------------------

bool tree_glide(const tree_state_t& tree, tree_row_record_t& row, tree_row_state_t& state, float y, float indent,
                bool keyboard_focus) {
    bool moving = false;
    const bool glides = row.options.rename == nullptr && tree.drag_row == 0 && state.last_built >= 0 &&
                        tree.now - state.last_built <= RECENT && !tree.metrics_changed && !keyboard_focus;
    if (glides && (std::fabs(state.shown_y - y) > 0.5f || std::fabs(state.shown_indent - indent) > 0.5f)) {
        const float rate = row.id == tree.landed_row ? 12.0f : 15.0f;
        const float f = std::min(1.0f, tree.dt * rate);
        state.shown_y += f * (y - state.shown_y);
        state.shown_indent += f * (indent - state.shown_indent);
        moving = true;
    } else {
        state.shown_y = y;
        state.shown_indent = indent;
    }
    state.last_built = tree.now;
    row.offset = state.shown_y - y;
    row.shown_indent = state.shown_indent;
    return moving;
}

float p_tree_landed_alpha(double elapsed) {
    const double c = elapsed / LANDED_SECONDS;
    if (!(c >= 0 && c < 1)) return 0;
    return static_cast<float>((0.5 - 0.5 * std::cos(4 * std::numbers::pi * c)) * (1 - c) * (1 - c));
}

// ---- Parts and inks --------------------------------------------------------------------------

tree_row_boxes_t tree_boxes(const tree_state_t& tree, const tree_row_record_t& row, rect_t rect) {
    const float s = tree.scale;
    const tree_row_options_t& o = row.options;
    const float ix = rect.x + row.shown_indent;
    float lx = ix + 41 * s;
    float margin = 6;
    if (o.form == tree_row_form_t::HEADING) {
        lx = rect.x + 5 * s;
        margin = 5;
    } else if (o.form == tree_row_form_t::PLAIN) {
        lx = ix + 4 * s;
        margin = 4;
    }
    float dw = 0;
    if (o.detail_width > 0) {
        dw = o.detail_width;
    } else if (!o.detail.empty()) {
        dw = text_measure(font_mono_smallest(false), o.detail, o.detail_runs, 0, 0, TEXT_NO_LIMIT);
    }
    tree_row_boxes_t b;
    b.row = rect;
    b.arrow = {ix, rect.y, 17 * s, rect.h};
    b.icon = {ix + 17 * s, rect.y + (rect.h - 15 * s) / 2, 15 * s, 15 * s};
    b.detail = {rect.x + rect.w - 10 * s - dw, rect.y, dw, rect.h};
    const float right = dw > 0 ? b.detail.x - 8 * s : rect.x + rect.w - margin * s;
    b.label = {lx, rect.y, std::max(0.0f, right - lx), rect.h};
    return b;
}

bool p_joined(const tree_state_t& tree, int64_t i, int64_t j) {
    const int64_t n = static_cast<int64_t>(tree.rows.size());
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    const tree_row_record_t& a = tree.rows[static_cast<size_t>(i)];
    const tree_row_record_t& b = tree.rows[static_cast<size_t>(j)];
    if (!a.current || !b.current || a.options.look != nullptr || b.options.look != nullptr) return false;
    if (p_dragging_it(tree, a) || p_dragging_it(tree, b)) return false;
    return b.y == a.y + tree.row_height && std::fabs(a.offset - b.offset) < 0.5f;
}

tree_joins_t p_tree_row_joins(const tree_state_t& tree, int64_t i) {
    return {p_joined(tree, i - 1, i), p_joined(tree, i, i + 1)};
}

tree_ink_t p_tree_row_ink(const tree_state_t& tree, const tree_row_record_t& r) {
    const theme_colors_t& c = frame_colors();
    const tree_row_form_t form = r.options.form;
    if (!r.options.enabled) return {c.text_disabled, ink_state::DISABLED};
    if (p_dragging_it(tree, r)) {
        if (form == tree_row_form_t::ITEM) return {c.text_dim, ink_state::DIMMED};
        return {form == tree_row_form_t::HEADING ? c.text_hint : c.text, ink_state::PLAIN};
    }
    if (r.current && r.options.look == nullptr) return {c.row_selected_text, ink_state::SELECTED};
    return {form == tree_row_form_t::HEADING ? c.text_hint : c.text, ink_state::PLAIN};
}

// ---- Slots -----------------------------------------------------------------------------------

void tree_row_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const tree_state_t& tree = tree_of(record);
    const tree_row_record_t& r = row_of(record);
    const input_t& input = ui.input;
    const id_t arrow = p_tree_arrow_id(r.id);
    if (r.options.enabled && record.layer == p_top_layer(input)) {
        const id_t own = r.options.selectable ? r.id : arrow;
        if (p_hovered_either(ui, own, arrow)) record.seen.seen_flags |= SEEN_ROW_HOVERED;
    }
    if (r.current) {
        const control_t* control = p_control(input, r.id);
        if (control != nullptr && control->focusable) row_seen_unfocused(ui, record, tree.id);
    }
}

void tree_row_text_ink(ui_t&, const widget_record_t& label, color_t& color, uint8_t& state) {
    const auto* tree = static_cast<const tree_state_t*>(label.seen.owner_data);
    if (tree == nullptr || label.seen.owner_part < 0 ||
        label.seen.owner_part >= static_cast<int64_t>(tree->rows.size())) {
        return;
    }
    tree_ink_t ink = p_tree_row_ink(*tree, tree->rows[static_cast<size_t>(label.seen.owner_part)]);
    color = ink.color;
    state = ink.state;
}

widget_stays_t tree_row_stays_in(const widget_record_t& record) {
    const tree_row_record_t& r = row_of(record);
    const float outset = record.config.font != nullptr ? record.config.font->line_height : 0;
    return {false, r.options.draw == nullptr, outset};
}

bool tree_row_key(const widget_record_t& record, key_bytes_t& key) {
    const tree_state_t& tree = tree_of(record);
    const tree_row_record_t& r = row_of(record);
    const tree_row_options_t& o = r.options;
    if (tree.drag_row != 0 || tree.landed_row != 0 || o.draw != nullptr) return false;
    const tree_joins_t joins = p_tree_row_joins(tree, record.config.part);
    key_put(key, tree.scale);
    key_put(key, record.layer);
    key_put(key, r.id);
    key_put(key, r.shown_indent);
    key_put(key, r.current, joins.above);
    key_put(key, joins.below, r.carried);
    key_put(key, r.offset);
    key_put(key, r.open, r.folder);
    key_put(key, r.icon);
    key_put(key, r.label);
    key_put(key, static_cast<int64_t>(o.form));
    key_put(key, o.enabled, o.accent);
    key_put(key, o.icon_color);
    key_put(key, o.detail);
    key_put(key, o.detail_width);
    key_put(key, o.label_style);
    key_put(key, o.label_runs);
    key_put(key, o.detail_runs);
    key_put(key, o.look != nullptr);
    if (o.look != nullptr) key_put(key, *o.look);
    key_put(key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o.rename)));
    key_put(key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o.build)));
    return true;
}

void draw_tree_row(ui_t& ui, widget_record_t& record, rect_t rect) {
    const tree_state_t& tree = tree_of(record);
    const tree_row_record_t& r = row_of(record);
    const tree_row_options_t& o = r.options;
    const theme_colors_t& c = frame_colors();
    const float s = tree.scale;
    const float radius = 7 * s;
    const tree_row_boxes_t b = tree_boxes(tree, r, rect);
    const bool hovered = (record.seen.seen_flags & SEEN_ROW_HOVERED) != 0;
    const bool unfocused = (record.seen.seen_flags & SEEN_ROW_UNFOCUSED) != 0;

    if (r.id == tree.landed_row && std::fabs(r.offset) > 0.5f) draw_rounded_rect(rect, radius, c.panel_bg);
    if (!p_dragging_it(tree, r)) {
        if (o.look == nullptr) {
            const tree_joins_t joins = p_tree_row_joins(tree, record.config.part);
            draw_row_back(rect, radius, r.current, hovered, false, o.accent, joins.above, joins.below, unfocused);
        } else {
            look_t look = *o.look;
            if (r.current && unfocused) {
                look.fill = {};
                look.border = c.row_selected_unfocused;
                for (float& w : look.widths) w = 1 * s;
            }
            draw_uneven_rect(rect, look.radii, look.widths, look.fill, false);
            if (hovered) draw_rounded_rect(rect, radius, c.control_bg);
            draw_uneven_rect(rect, look.radii, look.widths, look.border, true);
        }
    }
    draw_focus_ring(ui, record, rect, radius);

    if (r.id == tree.landed_row) {
        const float a = p_tree_landed_alpha(tree.now - tree.landed_at);
        if (a > 0) draw_drop_box(rect, radius, a);
    }

    const tree_ink_t ink = p_tree_row_ink(tree, r);
    if (o.form == tree_row_form_t::ITEM) {
        if (r.folder) {
            const float side = 10 * s;
            rect_t chevron{b.arrow.x + (b.arrow.w - side) / 2, b.arrow.y + (b.arrow.h - side) / 2, side, side};
            draw_icon(chevron, r.open ? "chevron-down" : "chevron", c.text_dim, false);
        }
        if (!r.icon.empty()) {
            color_t icon_ink = r.current || o.accent ? c.accent : o.icon_color.a != 0 ? o.icon_color : c.text_dim;
            draw_icon(b.icon, r.icon, icon_ink, false);
        }
    }
    if (o.build == nullptr && o.rename == nullptr) {
        draw_text_in_rect(font_ui(false), r.label, b.label, style_ink(o.label_style, ink.color, ink.state),
                          text_overflow_t::ELLIPSIS, text_align_t::LEFT, 0, o.label_runs, ink.state, {});
        if (!o.detail.empty()) {
            text_style_t hint;
            hint.tone = text_tone_t::HINT;
            draw_text_in_rect(font_mono_smallest(false), o.detail, b.detail, style_ink(hint, ink.color, ink.state),
                              text_overflow_t::SHOW_ALL, text_align_t::LEFT, 0, o.detail_runs, ink.state, {});
        }
    }
    if (o.draw != nullptr && o.rename == nullptr) o.draw(o.user, rect);

    if (tree.drag_row != 0 && r.id == tree.target_row) {
        if (tree.drop == tree_drop_t::INTO) draw_drop_box(rect, radius, 1);
        if (tree.hover_progress >= 0 && static_cast<int64_t>(std::floor(tree.hover_progress / 0.1)) % 2 == 0) {
            draw_rounded_rect(rect, radius, c.drop_flash);
        }
    }
}

}  // namespace vuzar
