// Dragging tree rows: while a draggable row is dragged the tree finds the drop place under the
// pointer (before or after a sibling, or into a folder), shows it as a marker line or a
// highlighted folder, springs a collapsed folder open when the pointer rests on it (and closes it
// again once the pointer has been away for 0.6 s), scrolls near its edges and shows a chip at the
// pointer. A release on a place that changes something reports code 14 to the tree id; the owner
// moves its own data. See trees.h.
//
// Splits of a target row by the pointer's fraction f of its height: a row taking children and
// siblings is BEFORE below 0.25, INTO up to 0.75, AFTER above (INTO when it is an open folder);
// a row taking siblings only is BEFORE below 0.5, AFTER from 0.5. Spring timing: the folder
// blinks from 0.45 s of rest and opens at 1.05 s.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/message.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/looks.h"
#include "vuzar/widgets/scrollbars.h"
#include "vuzar/widgets/trees.h"

namespace vuzar {

namespace {

constexpr double BLINK_AT = 0.45;
constexpr double OPEN_AT = 1.05;
constexpr double CLOSE_AFTER = 0.6;

tree_state_t& tree_of(widget_record_t& record) {
    return *static_cast<tree_state_t*>(record.config.data);
}

bool p_descendant_of(const tree_state_t& tree, const tree_row_record_t& row, id_t ancestor) {
    for (id_t p = row.parent; p != 0;) {
        if (p == ancestor) return true;
        const tree_row_record_t* a = p_tree_row(tree, p);
        if (a == nullptr) return false;
        p = a->parent;
    }
    return false;
}

// The bottom of the row's subtree in the laid-out rects.
float p_subtree_bottom(const tree_state_t& tree, const tree_row_record_t& row) {
    const tree_row_record_t& last = tree.rows[static_cast<size_t>(row.subtree_end - 1)];
    return last.rect.y + last.rect.h;
}

bool p_takes_drops(const tree_row_record_t& r, id_t dragged) {
    return r.options.enabled && r.options.drop_target && r.options.rename == nullptr && !r.carried && r.id != dragged;
}

void close_spring_folders(tree_state_t& tree, ui_t& ui, uint8_t modifiers, const tree_row_record_t* keep_from) {
    for (const tree_spring_t& spring : tree.spring_folders) {
        bool keep = false;
        for (const tree_row_record_t* a = keep_from; a != nullptr && !keep;
             a = a->parent != 0 ? p_tree_row(tree, a->parent) : nullptr) {
            keep = a->id == spring.id;
        }
        if (!keep) tree_expand(tree, ui, spring.id, false, modifiers);
    }
    tree.spring_folders.clear();
}

// The spring step for a collapsed folder under the pointer at INTO; answers whether the folder
// keeps the hover.
void spring_step(ui_t& ui, tree_state_t& tree, const tree_row_record_t& folder, double time, bool live) {
    if (tree_expanded(tree, folder.id, false)) return;
    bool open_now = false;
    if (live) {
        if (tree.hover_row == folder.id) {
            const double elapsed = time - tree.hover_start;
            tree.hover_progress = elapsed - BLINK_AT;
            open_now = elapsed >= OPEN_AT || tree.expand_now_row == folder.id;
        } else {
            tree.hover_row = folder.id;
            tree.hover_start = time;
            tree.hover_progress = -BLINK_AT;
            open_now = tree.expand_now_row == folder.id;
        }
    } else {
        tree.hover_progress = tree.hover_row == folder.id ? (time - tree.hover_start) - BLINK_AT : -BLINK_AT;
        if (tree.hover_progress + BLINK_AT >= OPEN_AT) return;
    }
    if (open_now) {
        tree_expand(tree, ui, folder.id, true, ui.input.modifiers);
        tree.spring_folders.push_back({folder.id, 0});
        request_redraw();
    } else if (tree.hover_progress >= 0) {
        request_redraw();
    } else {
        request_frame_at(tree.hover_start + BLINK_AT);
    }
}

}  // namespace

void tree_drag_clear(tree_state_t& tree, ui_t& ui) {
    close_spring_folders(tree, ui, ui.input.modifiers, nullptr);
    tree.drag_row = 0;
    tree.target_row = 0;
    tree.drop = tree_drop_t::NONE;
    tree.hover_row = 0;
    tree.expand_now_row = 0;
    tree.hover_progress = -1;
}

void tree_target_take(tree_state_t& tree, const tree_row_record_t& d, const tree_row_record_t& r,
                      tree_drop_t position) {
    if (position == tree_drop_t::AFTER && r.id == d.previous) return;
    if (position == tree_drop_t::INTO && r.id == d.parent && d.previous == 0) return;
    if (position == tree_drop_t::BEFORE && r.previous == d.id) return;
    tree.target_row = r.id;
    tree.drop = position;
    const float s = tree.scale;
    if (position == tree_drop_t::AFTER) {
        tree.marker_y = p_subtree_bottom(tree, r);
    } else if (position == tree_drop_t::BEFORE) {
        tree.marker_y = r.rect.y;
    } else {
        tree.marker_y = r.rect.y + r.rect.h;
    }
    const float depth = static_cast<float>(r.depth) * 14 + 17 + 7.5f + (position == tree_drop_t::INTO ? 14 : 0);
    tree.marker_x = depth * s + r.rect.x;
}

void tree_target(ui_t& ui, tree_state_t& tree, double time, bool live, id_t target, point_t point) {
    tree.target_row = 0;
    tree.drop = tree_drop_t::NONE;
    tree.hover_progress = -1;
    const tree_row_record_t* d = p_tree_row(tree, tree.drag_row);
    if (d == nullptr) return;
    bool hover_kept = false;
    for (const tree_row_record_t& r : tree.rows) {
        if (!r.built || !p_takes_drops(r, d->id)) continue;
        if (target != r.id && target != p_tree_arrow_id(r.id)) continue;
        if (p_descendant_of(tree, r, d->id) || !p_point_in(r.visible_rect, point.x, point.y)) continue;
        const float f = r.rect.h > 0 ? (point.y - r.rect.y) / r.rect.h : 0;
        tree_drop_t position;
        if (r.options.takes_children) {
            if (!r.options.takes_siblings) {
                position = tree_drop_t::INTO;
            } else if (f < 0.25f) {
                position = tree_drop_t::BEFORE;
            } else if (f <= 0.75f || r.open) {
                position = tree_drop_t::INTO;
            } else {
                position = tree_drop_t::AFTER;
            }
            if (position == tree_drop_t::INTO && r.folder) {
                spring_step(ui, tree, r, time, live);
                hover_kept = hover_kept || tree.hover_row == r.id;
            }
        } else {
            if (!r.options.takes_siblings) continue;
            position = f < 0.5f ? tree_drop_t::BEFORE : tree_drop_t::AFTER;
        }
        tree_target_take(tree, *d, r, position);
    }
    const id_t bar = p_index_id(tree.id, 3, 1);
    if ((target == 0 || target == bar) && !tree.rows.empty() && p_point_in(tree.scroll.clip, point.x, point.y)) {
        const tree_row_record_t& last = tree.rows.back();
        if (point.y >= last.rect.y + last.rect.h) {
            for (size_t i = tree.rows.size(); i-- > 0;) {
                const tree_row_record_t& r = tree.rows[i];
                if (r.depth != 0 || !r.options.enabled || !r.options.drop_target || !r.options.takes_siblings ||
                    r.options.rename != nullptr || r.carried) {
                    continue;
                }
                if (r.id != d->id && r.id != d->previous) {
                    tree.target_row = r.id;
                    tree.drop = tree_drop_t::AFTER;
                    tree.marker_y = p_subtree_bottom(tree, r);
                    tree.marker_x = 24.5f * tree.scale + r.rect.x;
                }
                break;
            }
        }
    }
    if (live && !hover_kept) tree.hover_row = 0;
}

void tree_drag_step(ui_t& ui, tree_state_t& tree) {
    input_t& input = ui.input;
    const id_t h = input.drag_id != 0 ? input.drag_id : input.drop.dragged;
    const tree_row_record_t* held = p_tree_row(tree, h);
    if (held != nullptr && held->options.draggable && held->options.enabled && held->options.rename == nullptr) {
        tree.drag_row = h;
    }
    if (held == nullptr) {
        if (tree.drag_row != 0) tree_drag_clear(tree, ui);
        return;
    }
    if (tree.drag_row == 0) return;
    if (input.buttons_held == 0 && input.drop.dragged != tree.drag_row) {
        tree_drag_clear(tree, ui);
        return;
    }
    if (input.drop.dragged == tree.drag_row) {
        const drop_t& drop = input.drop;
        tree_target(ui, tree, drop.time, true, drop.target, {drop.x, drop.y});
        const tree_row_record_t* keep_from = nullptr;
        if (tree.target_row != 0 && tree.drop != tree_drop_t::NONE) {
            report_t r;
            r.id = tree.id;
            r.code = report_code::DROPPED;
            r.value = static_cast<int64_t>(tree.drop);
            r.item = tree.drag_row;
            r.other = tree.target_row;
            report(input, r, drop.modifiers, true);
            tree.landed_row = tree.drag_row;
            tree.landed_at = tree.drag_clock;
            const tree_row_record_t* t = p_tree_row(tree, tree.target_row);
            keep_from = tree.drop == tree_drop_t::INTO ? t : p_tree_row(tree, t->parent);
        }
        close_spring_folders(tree, ui, drop.modifiers, keep_from);
        tree_drag_clear(tree, ui);
        request_redraw();
        return;
    }
    const point_t pointer{input.mouse_x, input.mouse_y};
    tree_target(ui, tree, tree.drag_clock, true, p_mouse_target(input, false, 0), pointer);
    if (drag_scroll_step(tree.scroll, pointer.x, pointer.y, input.grab_step, tree.scale)) request_redraw();

    for (size_t k = 0; k < tree.spring_folders.size();) {
        tree_spring_t& spring = tree.spring_folders[k];
        const tree_row_record_t* folder = p_tree_row(tree, spring.id);
        bool with = false;
        if (folder != nullptr) {
            const float top = folder->rect.y;
            const float bottom = p_subtree_bottom(tree, *folder);
            const rect_t area = tree.scroll.rect;
            const bool across = pointer.x >= area.x && pointer.x <= area.x + area.w;
            with = (across && pointer.y >= top && pointer.y <= bottom) || pointer.y > bottom;
        }
        if (with) {
            spring.left_at = 0;
        } else {
            if (spring.left_at == 0) spring.left_at = tree.drag_clock;
            if (tree.drag_clock - spring.left_at > CLOSE_AFTER) {
                tree_expand(tree, ui, spring.id, false, input.modifiers);
                spring = tree.spring_folders.back();
                tree.spring_folders.pop_back();
                request_redraw();
                continue;
            }
            request_frame_at(spring.left_at + CLOSE_AFTER + 0.001);
        }
        ++k;
    }
}

void tree_layout_end(ui_t& ui, widget_record_t& record) {
    tree_state_t& tree = tree_of(record);
    if (record.layer != p_top_layer(ui.input) || (tree.drag_row != 0 && p_tree_row(tree, tree.drag_row) == nullptr)) {
        tree_drag_clear(tree, ui);
    }
    const int64_t column_box = p_box_of(ui, p_tree_column_id(tree.id));
    const rect_t column = column_box >= 0 ? p_box_rect(ui.layout.boxes[static_cast<size_t>(column_box)]) : rect_t{};
    const float s = tree.scale;
    for (tree_row_record_t& r : tree.rows) {
        const int64_t b = r.built ? p_box_of(ui, r.id) : -1;
        if (b >= 0) {
            const boxel_box_t& box = ui.layout.boxes[static_cast<size_t>(b)];
            r.rect = p_box_rect(box);
            r.visible_rect = rect_overlap(r.rect, box.clip);
        } else {
            r.rect = {column.x + 8 * s, column.y + r.y, std::max(0.0f, column.w - 16 * s), tree.row_height};
            r.visible_rect = tree.scroll.clip;
        }
    }
    if (tree.drag_row != 0) {
        tree_target(ui, tree, tree.drag_clock, false, p_mouse_target(ui.input, false, 0),
                    {ui.input.mouse_x, ui.input.mouse_y});
    }
    if (tree.landed_row != 0 && (tree.now - tree.landed_at) / 1.4 < 1) request_redraw();
}

void tree_gone(ui_t& ui, void* memory) {
    tree_state_t* tree = nullptr;
    std::memcpy(&tree, memory, sizeof tree);
    if (tree == nullptr) return;
    if (ui.input.drag_id != 0 && p_tree_row(*tree, ui.input.drag_id) != nullptr) press_cancel(ui, BUTTON_LEFT);
    tree_drag_clear(*tree, ui);
}

// ---- The overlay -----------------------------------------------------------------------------

void tree_overlay_fill_seen(ui_t& ui, widget_record_t& record, rect_t) {
    const tree_state_t& tree = tree_of(record);
    seen_live(ui, record, tree.drag_row != 0);
}

bool tree_overlay_frame_key(const widget_record_t& record, key_bytes_t&) {
    return static_cast<const tree_state_t*>(record.config.data)->drag_row == 0;
}

std::string p_tree_chip_count(const tree_row_record_t& row) {
    if (row.options.items_count > 1) return base::message("% items", row.options.items_count);
    if (row.options.inside_count >= 1) return base::message("% inside", row.options.inside_count);
    return {};
}

void draw_tree_overlay(ui_t&, widget_record_t& record, rect_t) {
    const tree_state_t& tree = tree_of(record);
    if (tree.drag_row == 0 || (record.seen.seen_flags & SEEN_LIVE) == 0) return;
    const color_t marker = frame_colors().drop_marker;
    const float s = tree.scale;
    if (tree.target_row != 0 && tree.drop != tree_drop_t::NONE) {
        const scroll_t& area = tree.scroll;
        push_clip(area.clip, true);
        float right = area.rect.x + area.rect.w - 16 * s;
        if (p_scrollbar_shown(area, 1)) right -= p_bar_width();
        const float top = area.clip.y;
        const float bottom = area.clip.y + area.clip.h;
        if (tree.marker_y >= top && tree.marker_y <= bottom) {
            const float y = std::min(bottom - s, std::max(top, tree.marker_y - 0.5f * s));
            draw_rect(snap_rect({tree.marker_x, y, std::max(0.0f, right - tree.marker_x), s}), marker);
        }
        const float dot_y = std::clamp(tree.marker_y, top + 4 * s, std::max(top + 4 * s, bottom - 4 * s));
        draw_circle(tree.marker_x, dot_y, 4 * s, marker);
        pop_clip();
    }
    const tree_row_record_t* d = p_tree_row(tree, tree.drag_row);
    if (d != nullptr) {
        const std::string count = p_tree_chip_count(*d);
        draw_drag_chip({record.seen.mouse_x, record.seen.mouse_y}, d->label, d->icon, count, d->options.label_runs);
    }
}

}  // namespace vuzar
