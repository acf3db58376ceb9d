// The input side of a tree besides dragging: the arrow keys walk the movable rows, open and close
// folders and bring the focused row into view; Tab enters on the entry row; the focus of a row
// that vanished (its folder closed) moves to its nearest visible ancestor; a folder's arrow
// toggles it; a rename field reports how it ended. See trees.h.
//
// A row is movable when it is enabled, selectable, focusable, not renaming and every declared
// ancestor has an open row state. Keys move the focus between movable rows only.
//
// Up, down, a page, first and last count places, which include the rows the host skipped. A move
// whose scan reaches a skipped place scrolls there and waits: the next build declares the rows
// around it, and tree_move_end focuses the row (and reports it) then.
#include <algorithm>
#include <cmath>

#include "vuzar/input/key_lookup.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/trees.h"

namespace vuzar {

namespace {

tree_state_t& tree_of(widget_record_t& record) {
    return *static_cast<tree_state_t*>(record.config.data);
}

// The tree widget belongs to the top layer (the input passes only see the last build's widgets).
bool p_live(const ui_t& ui, const widget_record_t& record) {
    return record.layer == p_top_layer(ui.input);
}

bool p_renaming(const tree_row_record_t& r) {
    return r.options.rename != nullptr;
}

bool p_dragging_here(const ui_t& ui, const tree_state_t& tree) {
    return ui.input.drag_id != 0 && p_tree_row(tree, ui.input.drag_id) != nullptr;
}

void report_row(ui_t& ui, const tree_state_t& tree, id_t row, int64_t code, bool lasting) {
    report_t r;
    r.id = tree.id;
    r.code = code;
    r.item = row;
    report(ui, r, lasting);
}

// Focuses a row as a member of the tree's group, by keyboard.
void focus_row(ui_t& ui, tree_state_t& tree, id_t row) {
    focus_member(ui, row, p_tree_column_id(tree.id), true);
    tree.focus_row = row;
}

// The first movable row from place going by step over the declared rows: its index, or -1 when
// the rows end first. A scan that reaches a skipped place stops there with -1 and sets skipped to
// it (else skipped is -1).
int64_t scan_places(const tree_state_t& tree, int64_t place, int64_t step, int64_t& skipped) {
    skipped = -1;
    if (place < 0 || place >= tree.row_count) return -1;
    int64_t i = p_tree_index_at_place(tree, place);
    if (i < 0) {
        skipped = place;
        return -1;
    }
    const int64_t n = static_cast<int64_t>(tree.rows.size());
    for (;;) {
        if (tree_movable(tree, tree.rows[static_cast<size_t>(i)])) return i;
        const int64_t next = tree.rows[static_cast<size_t>(i)].place + step;
        if (next < 0 || next >= tree.row_count) return -1;
        const int64_t j = i + step;
        if (j < 0 || j >= n || tree.rows[static_cast<size_t>(j)].place != next) {
            skipped = next;
            return -1;
        }
        i = j;
    }
}

// Focuses row to after a key move, brings it into view and, for a selecting move, reports it
// pressed with the key's modifiers.
void land_move(ui_t& ui, tree_state_t& tree, int64_t to, uint8_t modifiers, bool selects) {
    const tree_row_record_t& t = tree.rows[static_cast<size_t>(to)];
    focus_row(ui, tree, t.id);
    scroll_to_show_range(tree.scroll, t.y, t.y + tree.row_height, 1, 8 * tree.scale, tree.visible_extent, false);
    request_redraw();
    if (selects) {
        report_t pressed;
        pressed.id = t.id;
        pressed.code = report_code::ROW_PRESSED;
        report(ui.input, pressed, modifiers, false);
    }
}

constexpr key_action_t MOVES = key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::MOVE_LEFT |
                               key_action::MOVE_RIGHT | key_action::MOVE_FIRST | key_action::MOVE_LAST |
                               key_action::PAGE_UP | key_action::PAGE_DOWN;
constexpr uint8_t MOVE_EXTRAS = MODIFIER_SHIFT | MODIFIER_CTRL | MODIFIER_CMD;

}  // namespace

bool tree_movable(const tree_state_t& tree, const tree_row_record_t& row) {
    const tree_row_options_t& o = row.options;
    if (!o.enabled || !o.selectable || !o.focusable || o.rename != nullptr) return false;
    for (id_t p = row.parent; p != 0;) {
        const tree_row_record_t* a = p_tree_row(tree, p);
        if (a == nullptr) break;
        auto state = tree.row_states.find(p);
        if (state == tree.row_states.end() || !state->second.expanded) return false;
        p = a->parent;
    }
    return true;
}

int64_t tree_scan(const tree_state_t& tree, int64_t index, int64_t step) {
    if (index < 0) return -1;
    for (int64_t i = index; i >= 0 && i < static_cast<int64_t>(tree.rows.size()); i += step) {
        if (tree_movable(tree, tree.rows[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

int64_t p_tree_page_rows(float visible_extent, float row_height) {
    if (!(row_height > 0) || !std::isfinite(row_height) || !std::isfinite(visible_extent)) return 1;
    const double rows = std::floor(static_cast<double>(visible_extent) / row_height + 0.001);
    if (!(rows >= 1)) return 1;
    return rows > 1e9 ? static_cast<int64_t>(1e9) : static_cast<int64_t>(rows);
}

id_t tree_entry(const tree_state_t& tree, const ui_t& ui) {
    for (const tree_row_record_t& r : tree.rows) {
        if (p_renaming(r)) return 0;
    }
    auto movable = [&](id_t id) {
        const tree_row_record_t* r = p_tree_row(tree, id);
        return r != nullptr && tree_movable(tree, *r);
    };
    if (movable(ui.input.focus_id)) return ui.input.focus_id;
    const tree_row_record_t* last = p_tree_row(tree, tree.focus_row);
    if (last != nullptr && last->current && movable(tree.focus_row)) return tree.focus_row;
    for (const tree_row_record_t& r : tree.rows) {
        if (r.current && tree_movable(tree, r)) return r.id;
    }
    if (movable(tree.focus_row)) return tree.focus_row;
    int64_t first = tree_scan(tree, 0, 1);
    return first < 0 ? 0 : tree.rows[static_cast<size_t>(first)].id;
}

void tree_move_end(ui_t& ui, tree_state_t& tree) {
    const tree_move_t move = tree.move;
    tree.move = {};
    // A move whose row was never declared, or after which the focus went elsewhere, lapses.
    if (move.from == 0 || ui.input.focus_id != move.from) return;
    int64_t skipped = -1;
    int64_t to = scan_places(tree, move.place, move.step, skipped);
    if (to < 0) to = scan_places(tree, move.place, -move.step, skipped);
    if (to < 0 || tree.rows[static_cast<size_t>(to)].id == move.from) return;
    land_move(ui, tree, to, move.modifiers, move.selects);
}

void tree_focus_settle(ui_t& ui, tree_state_t& tree) {
    input_t& input = ui.input;
    if (tree.focus_row != 0 && input.focus_id == tree.focus_row) {
        const tree_row_record_t* r = p_tree_row(tree, tree.focus_row);
        if (r == nullptr || (!tree_movable(tree, *r) && !p_renaming(*r))) {
            id_t to = 0;
            for (id_t a : tree.focus_ancestors) {
                const tree_row_record_t* ar = p_tree_row(tree, a);
                if (ar != nullptr && tree_movable(tree, *ar)) {
                    to = a;
                    break;
                }
            }
            focus(ui, to, input.keyboard_focus);
            input.group_focus = to != 0 ? p_tree_column_id(tree.id) : 0;
            input.group_member = to;
            request_redraw();
        }
    }
    const tree_row_record_t* r = p_tree_row(tree, input.focus_id);
    for (size_t i = 0; r == nullptr && i < input.layers.size(); ++i) r = p_tree_row(tree, input.layers[i].saved_focus);
    if (r != nullptr) {
        tree.focus_row = r->id;
        tree.focus_ancestors.clear();
        for (id_t p = r->parent; p != 0;) {
            tree.focus_ancestors.push_back(p);
            const tree_row_record_t* a = p_tree_row(tree, p);
            if (a == nullptr) break;
            p = a->parent;
        }
    }
    tree.entry_row = tree_entry(tree, ui);
}

// ---- Slots -----------------------------------------------------------------------------------

void tree_input_begin(ui_t&, widget_record_t& record) {
    tree_state_t& tree = tree_of(record);
    tree.expand_now_row = 0;
    tree.rename_reported = 0;
}

bool tree_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    tree_state_t& tree = tree_of(record);
    input_t& input = ui.input;
    const bool button = p_is_button(event);
    const bool press = button && event.key_pressed;
    const uint8_t bit = button ? p_button_bit(event.key) : 0;
    const bool key =
        !button && event.kind == platform_event_kind_t::KEYBOARD && event.key_pressed && ui.key_match.actions != 0;
    if (press && bit == BUTTON_RIGHT && (input.buttons_held & ~BUTTON_RIGHT) != 0) return false;
    if (!press && !key) return false;
    if (!p_live(ui, record)) return false;

    const id_t target = p_mouse_target(input, false, 0);
    if (press && bit == BUTTON_LEFT && tree.drag_row != 0 && input.drag_id != tree.drag_row) {
        tree_drag_clear(tree, ui);
    }
    if (key && p_dragging_here(ui, tree) && p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) {
        tree.expand_now_row = 0;
        for (const tree_row_record_t& r : tree.rows) {
            if (r.id == target || p_tree_arrow_id(r.id) == target) tree.expand_now_row = r.id;
        }
        return true;
    }
    for (const tree_row_record_t& r : tree.rows) {
        if (press && bit == BUTTON_RIGHT && r.built && target == p_tree_arrow_id(r.id)) {
            report_t right;
            right.id = r.id;
            right.code = report_code::RIGHT_PRESSED;
            report(ui, right, true);
            right.code = report_code::MENU_REQUESTED;
            report(ui, right, false);
            return true;
        }
        if (!p_renaming(r) || r.id == tree.rename_reported || input.focus_id != p_tree_rename_id(r.id)) continue;
        const bool tab = key && (p_key(ui, key_action::FOCUS_NEXT, KEY_EXTRAS_ANY) ||
                                 p_key(ui, key_action::FOCUS_PREVIOUS, KEY_EXTRAS_ANY));
        int64_t code = 0;
        if (key && p_key(ui, key_action::CANCEL, KEY_EXTRAS_ANY)) {
            code = report_code::RENAME_CANCELLED;
        } else if (key && p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) {
            if (event.repeat) return true;
            code = report_code::RENAME_ACCEPTED;
        } else if (tab || (press && bit != BUTTON_MIDDLE && target != input.focus_id)) {
            code = report_code::RENAME_LEFT;
        }
        if (code == 0) continue;
        report_row(ui, tree, r.id, code, true);
        tree.rename_reported = r.id;
        if (code != report_code::RENAME_LEFT) {
            focus(ui, r.id, true);
            input.group_focus = p_tree_column_id(tree.id);
            input.group_member = r.id;
            tree.focus_row = r.id;
            return true;
        }
        if (press) focus(ui, 0, false);
        return false;
    }
    return key && tree_key(ui, tree, event);
}

bool tree_key(ui_t& ui, tree_state_t& tree, const platform_event_t& event) {
    key_action_t action = p_key_first_of(ui, MOVES, MOVE_EXTRAS);
    if (action == 0) {
        if (!p_key(ui, key_action::RENAME, KEY_EXTRAS_NONE)) return false;
        action = key_action::RENAME;
    }
    input_t& input = ui.input;
    const int64_t at = p_tree_row_index(tree, input.focus_id);
    if (at < 0 || !tree.rows[static_cast<size_t>(at)].options.selectable) return false;
    // The frame input records the event as taken once this answers true.
    if (p_dragging_here(ui, tree)) return true;
    const tree_row_record_t& r = tree.rows[static_cast<size_t>(at)];

    if (action == key_action::RENAME) {
        if (!event.repeat) report_row(ui, tree, r.id, report_code::RENAME_ASKED, false);
        return true;
    }
    int64_t to = -1;
    if (action == key_action::MOVE_RIGHT) {
        if (!r.folder) return true;
        if (!tree_expanded(tree, r.id, false)) {
            tree_expand(tree, ui, r.id, true);
            request_redraw();
            return true;
        }
        for (int64_t i = at + 1; i < r.subtree_end; ++i) {
            const tree_row_record_t& c = tree.rows[static_cast<size_t>(i)];
            if (c.parent == r.id && tree_movable(tree, c)) {
                to = i;
                break;
            }
        }
    } else if (action == key_action::MOVE_LEFT) {
        if (r.folder && tree_expanded(tree, r.id, false)) {
            tree_expand(tree, ui, r.id, false);
            request_redraw();
            return true;
        }
        for (id_t p = r.parent; p != 0;) {
            const int64_t a = p_tree_row_index(tree, p);
            if (a < 0) break;
            if (tree_movable(tree, tree.rows[static_cast<size_t>(a)])) {
                to = a;
                break;
            }
            p = tree.rows[static_cast<size_t>(a)].parent;
        }
    } else {
        const int64_t page = p_tree_page_rows(tree.visible_extent, tree.row_height);
        const int64_t n = p_list_move_highlight(ui, r.place, tree.row_count, true, page).highlight;
        const int64_t dir =
            action == key_action::MOVE_UP || action == key_action::MOVE_LAST || action == key_action::PAGE_UP ? -1 : 1;
        int64_t skipped = -1;
        int64_t step = dir;
        to = scan_places(tree, n, dir, skipped);
        if (to < 0 && skipped < 0) {
            step = -dir;
            to = scan_places(tree, n, -dir, skipped);
        }
        if (to < 0 && skipped >= 0) {
            // The row lies among the skipped ones: show its place and end the move in the build.
            const float y = p_tree_place_top(tree, skipped);
            scroll_to_show_range(tree.scroll, y, y + tree.row_height, 1, 8 * tree.scale, tree.visible_extent, false);
            const uint8_t extra = p_key_extra_modifiers(ui, action);
            tree.move = {r.id, skipped, step, input.modifiers,
                         (extra & MODIFIER_SHIFT) != 0 || (extra & (MODIFIER_CTRL | MODIFIER_CMD)) == 0};
            request_redraw();
            return true;
        }
    }
    if (to >= 0 && to != at) {
        const uint8_t extra = p_key_extra_modifiers(ui, action);
        land_move(ui, tree, to, input.modifiers,
                  (extra & MODIFIER_SHIFT) != 0 || (extra & (MODIFIER_CTRL | MODIFIER_CMD)) == 0);
    }
    return true;
}

void tree_input_end(ui_t& ui, widget_record_t& record) {
    tree_state_t& tree = tree_of(record);
    input_t& input = ui.input;
    tree.drag_clock = ui.last_frame_time;
    if (!p_live(ui, record)) {
        tree_drag_clear(tree, ui);
        return;
    }
    bool any_activation = false;
    for (const report_t& r : p_reports(input)) any_activation = any_activation || r.code == report_code::ACTIVATED;
    for (const tree_row_record_t& r : tree.rows) {
        if (any_activation && r.folder && r.built) {
            // Expanding appends a report: the view is read before it changes.
            const reports_view_t reports = p_reports(input);
            const id_t arrow = p_tree_arrow_id(r.id);
            for (int64_t k = reports.count - 1; k >= 0; --k) {
                const report_t& rep = reports.data[k];
                if (rep.id != arrow || rep.code != report_code::ACTIVATED) continue;
                const uint8_t modifiers = rep.modifiers;
                tree_expand(tree, ui, r.id, !tree_expanded(tree, r.id, false), modifiers);
                break;
            }
        }
        if (p_renaming(r) && r.id != tree.rename_reported && input.focus_id != p_tree_rename_id(r.id)) {
            report_t left;
            left.id = tree.id;
            left.code = report_code::RENAME_LEFT;
            left.item = r.id;
            report(input, left, input.modifiers, true);
            tree.rename_reported = r.id;
        }
    }
    tree_drag_step(ui, tree);
}

bool p_tree_holds_input(ui_t& ui, widget_record_t& record) {
    if (!p_live(ui, record)) return false;
    tree_state_t& tree = tree_of(record);
    if (p_dragging_here(ui, tree)) return true;
    for (const tree_row_record_t& r : tree.rows) {
        if (p_renaming(r) && r.id != tree.rename_reported && ui.input.focus_id == p_tree_rename_id(r.id)) return true;
    }
    return false;
}

}  // namespace vuzar
