// The input side of a menu popup: hover with a grace toward an open submenu, the keys, opening
// submenus and picking. See menus.h.
//
// Keys act on the deepest open column, first match wins (extra modifiers allowed):
//   up, down, home, end, page up/down   move the highlight (no wrap) and scroll it into view
//   left, right on a tile               the next enabled tile of the line
//   activate                            opens a submenu by keyboard, or picks (not on a repeat)
//   right                               opens a submenu by keyboard (not in a dropdown)
//   left                                closes the deepest column
//   tab, shift tab                      close the menu; the key goes on to move the focus
//   a command's own single key          picks its row (commands menus only)
//   a letter or digit (Shift allowed)   one row with that mnemonic picks; several take turns
//
// Hover grace: while the pointer moves from a row toward the submenu that is open beside it,
// inside the wedge from the pointer to the submenu's near corners (8 px beyond its top and
// bottom), the row under it waits 0.2 s before it takes the highlight, so the submenu stays.
#include <algorithm>
#include <cmath>

#include "vuzar/input/commands.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/lists.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/popups.h"

namespace vuzar {

namespace {

constexpr double HOVER_GRACE = 0.2;

struct found_row_t {
    int64_t column = -1;
    int64_t row = -1;
};

found_row_t find_row(const menu_state_t& state, id_t id) {
    if (id == 0) return {};
    for (int64_t c = 0; c < state.columns_open && c < MENU_COLUMNS_MAX; c++) {
        const std::vector<menu_row_t>& rows = state.columns[c].rows;
        for (size_t r = 0; r < rows.size(); r++) {
            if (rows[r].id == id) return {c, static_cast<int64_t>(r)};
        }
    }
    return {};
}

found_row_t row_under_mouse(const ui_t& ui, const menu_state_t& state) {
    return find_row(state, p_mouse_target(ui.input, false, 0));
}

// Whether the move from p0 to p1 heads for the submenu's card: toward its near edge and inside
// the wedge from p0 to the edge's corners widened by 8 px.
bool toward_submenu(rect_t card, float x0, float y0, float x1, float y1) {
    const float s = ui_scale();
    const bool from_right = x0 >= card.x + card.w / 2;
    const float edge = from_right ? card.x + card.w : card.x;
    const bool closer = from_right ? x1 < x0 : x1 > x0;
    if (!closer) return false;
    const double mx = x1 - x0, my = y1 - y0;
    const double ax = edge - x0, ay = card.y - 8 * s - y0;
    const double bx = edge - x0, by = card.y + card.h + 8 * s - y0;
    const double ca = ax * my - ay * mx;
    const double cb = bx * my - by * mx;
    return ca * cb <= 0;
}

int64_t current_row(const menu_column_t& c) {
    if (c.highlight < 0 || c.highlight >= static_cast<int64_t>(c.rows.size())) return -1;
    return c.rows[c.highlight].enabled ? c.highlight : -1;
}

int64_t line_count(const menu_column_t& c) {
    return c.line_rows.empty() ? 0 : static_cast<int64_t>(c.line_rows.size()) - 1;
}

// From target back toward the current line, the first line with a row; on reaching the current
// line, on beyond target in the key's direction instead.
int64_t settle_page(const menu_column_t& c, int64_t target, int64_t current, int64_t step) {
    for (int64_t l = target; l != current; l -= step) {
        const int64_t r = p_menu_line_row(c, l);
        if (r >= 0) return r;
    }
    return p_menu_line_step(c, target, step);
}

int64_t move_target(const menu_column_t& c, key_action_t action, int64_t cur) {
    const int64_t lines = line_count(c);
    if (lines == 0) return -1;
    const int64_t line = cur >= 0 ? c.rows[cur].line : -1;
    const float s = ui_scale();
    const float slack = 0.01f * s;
    switch (action) {
        case key_action::MOVE_DOWN:
            return p_menu_line_step(c, line, 1);
        case key_action::MOVE_UP:
            return p_menu_line_step(c, cur >= 0 ? line : lines, -1);
        case key_action::MOVE_FIRST:
        case key_action::MOVE_LAST: {
            const auto n = static_cast<int64_t>(c.rows.size());
            for (int64_t i = 0; i < n; i++) {
                const int64_t r = action == key_action::MOVE_FIRST ? i : n - 1 - i;
                if (c.rows[r].enabled) return r;
            }
            return -1;
        }
        case key_action::PAGE_DOWN: {
            const float bottom = line >= 0 ? c.tops[static_cast<size_t>(line + 1)] : 0;
            int64_t last = line + 1;
            for (int64_t l = 0; l < lines; l++) {
                if (c.tops[static_cast<size_t>(l + 1)] <= bottom + c.visible_height + slack) last = std::max(last, l);
            }
            return settle_page(c, std::clamp<int64_t>(last, 0, lines - 1), line, 1);
        }
        case key_action::PAGE_UP: {
            const int64_t g = cur >= 0 ? line : lines;
            const float top = c.tops[static_cast<size_t>(g)];
            int64_t first = g - 1;
            for (int64_t l = 0; l <= g - 1; l++) {
                if (c.tops[static_cast<size_t>(l)] >= top - c.visible_height - slack) {
                    first = l;
                    break;
                }
            }
            return settle_page(c, std::clamp<int64_t>(first, 0, lines - 1), g, -1);
        }
        default:
            return -1;
    }
}

// Opens a row's submenu by keyboard, or picks it.
void open_or_pick(ui_t& ui, menu_state_t& state, int64_t column, int64_t row) {
    if (state.columns[column].rows[static_cast<size_t>(row)].has_submenu) {
        menu_open_submenu(ui, state, column, row, true);
    } else {
        menu_pick(ui, state, column, row);
    }
}

bool is_letter_or_digit(uint32_t key) {
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
}

}  // namespace

// ---- Lines -------------------------------------------------------------------------------------

int64_t p_menu_line_row(const menu_column_t& c, int64_t line) {
    if (line < 0 || line >= line_count(c)) return -1;
    const int64_t first = c.line_rows[static_cast<size_t>(line)];
    const int64_t end = c.line_rows[static_cast<size_t>(line + 1)];
    if (first >= end) return -1;
    if (c.rows[first].tile < 0) return c.rows[first].enabled ? first : -1;
    int64_t best = -1;
    int64_t distance = 0;
    for (int64_t r = first; r < end; r++) {
        if (!c.rows[r].enabled) continue;
        const int64_t d = std::llabs(c.rows[r].tile - c.tile);
        if (best < 0 || d < distance) {
            best = r;
            distance = d;
        }
    }
    return best;
}

int64_t p_menu_line_step(const menu_column_t& c, int64_t line, int64_t step) {
    const int64_t lines = line_count(c);
    for (int64_t l = line + step; l >= 0 && l < lines; l += step) {
        const int64_t r = p_menu_line_row(c, l);
        if (r >= 0) return r;
    }
    return -1;
}

menu_key_row_t p_menu_key_row(const ui_t& ui, const menu_state_t& state, const key_stroke_t& stroke) {
    for (const key_binding_t& b : ui.key_table.table) {
        if (b.command < 0 || b.keys.count != 1 || b.set != KEY_SET_MAIN) continue;
        const key_stroke_t& k = b.keys.strokes[0];
        const bool both_keys = k.character == 0 && stroke.character == 0;
        const bool match =
            both_keys ? k.key == stroke.key && k.modifiers == stroke.modifiers : k.character == stroke.character;
        if (!match) continue;
        const auto number = static_cast<uint32_t>(b.command) + 1;
        for (int64_t c = std::min<int64_t>(state.columns_open, MENU_COLUMNS_MAX) - 1; c >= 0; c--) {
            const std::vector<menu_row_t>& rows = state.columns[c].rows;
            for (size_t r = 0; r < rows.size(); r++) {
                if (rows[r].enabled && rows[r].number == number) return {c, static_cast<int64_t>(r)};
            }
        }
    }
    return {};
}

// ---- Hover, submenus, picks ----------------------------------------------------------------------

void menu_hover(ui_t& ui, menu_state_t& state, int64_t column, int64_t row) {
    menu_column_t& c = state.columns[column];
    const menu_row_t& r = c.rows.at(static_cast<size_t>(row));
    if (!r.enabled) return;
    c.highlight = row;
    if (r.tile >= 0) c.tile = r.tile;
    if (r.has_submenu) {
        menu_open_submenu(ui, state, column, row, false);
    } else if (state.columns_open > column + 1) {
        state.columns_open = column + 1;
    }
    request_redraw();
}

void menu_open_submenu(ui_t&, menu_state_t& state, int64_t column, int64_t row, bool by_keyboard) {
    if (column >= MENU_COLUMNS_MAX - 1) return;
    menu_column_t& c = state.columns[column];
    c.highlight = row;
    const uint32_t number = c.rows.at(static_cast<size_t>(row)).number;
    menu_column_t& next = state.columns[column + 1];
    if (state.columns_open != column + 2 || next.item != number) {
        menu_column_reset(next);
        next.item = number;
        next.highlight_first = by_keyboard;
        state.columns_open = column + 2;
        request_redraw();
    } else if (by_keyboard) {
        next.highlight_first = true;
    }
}

void menu_pick(ui_t& ui, menu_state_t& state, int64_t column, int64_t row) {
    const uint32_t number = state.columns[column].rows.at(static_cast<size_t>(row)).number;
    const id_t owner = p_menu_owner(ui);
    const int32_t mode = state.mode;
    if (p_popup(ui.input) != 0) layer_close(ui);
    if (mode == menu_mode_v::COMMANDS) {
        commands_queue_number(ui, number);
    } else {
        report_t picked;
        picked.id = owner;
        picked.code = report_code::PICKED;
        picked.value = number != 0 ? static_cast<int64_t>(number) : row;
        report(ui, picked, true);
    }
    request_redraw();
}

void menu_scroll_to_show(ui_t&, menu_state_t& state, int64_t column, int64_t row, float offset) {
    menu_column_t& c = state.columns[column];
    if (row < 0 || row >= static_cast<int64_t>(c.rows.size())) return;
    const int64_t line = c.rows[static_cast<size_t>(row)].line;
    if (list_scroll_to_row(c.scroll, line, 0, c.visible_height, std::max(0.0f, offset), c.tops)) request_redraw();
}

void menu_mouse(ui_t& ui, menu_state_t& state) {
    input_t& input = ui.input;
    const double now = ui.last_frame_time;
    if (input.mouse_x != input.popup_mouse_x || input.mouse_y != input.popup_mouse_y) {
        const float x0 = input.popup_mouse_x, y0 = input.popup_mouse_y;
        input.popup_mouse_x = input.mouse_x;
        input.popup_mouse_y = input.mouse_y;
        const found_row_t at = row_under_mouse(ui, state);
        if (at.row >= 0) {
            bool grace = false;
            if (at.column + 1 < state.columns_open) {
                const menu_column_t& next = state.columns[at.column + 1];
                const menu_row_t& r = state.columns[at.column].rows[static_cast<size_t>(at.row)];
                if (r.number != next.item && next.rect.w > 0 && next.rect.h > 0) {
                    grace = toward_submenu(next.rect, x0, y0, input.mouse_x, input.mouse_y);
                }
            }
            if (grace) {
                state.hover_pending = true;
                state.hover_deadline = now + HOVER_GRACE;
            } else {
                state.hover_pending = false;
                menu_hover(ui, state, at.column, at.row);
            }
        }
    }
    if (!state.hover_pending) return;
    if (now < state.hover_deadline) {
        request_frame_at(state.hover_deadline);
        return;
    }
    state.hover_pending = false;
    const found_row_t at = row_under_mouse(ui, state);
    if (at.row >= 0) menu_hover(ui, state, at.column, at.row);
}

// ---- The kind's slots ------------------------------------------------------------------------

void menu_input_begin(ui_t& ui, widget_record_t& record) {
    if (menu_state_t* state = p_menu_of(ui, record)) menu_mouse(ui, *state);
}

void menu_input_end(ui_t& ui, widget_record_t& record) {
    menu_state_t* state = p_menu_of(ui, record);
    if (state == nullptr) return;
    menu_mouse(ui, *state);
    for (const report_t& r : p_reports(ui.input)) {
        if (r.code != report_code::ACTIVATED) continue;
        const found_row_t at = find_row(*state, r.id);
        if (at.row < 0) continue;
        state->hover_pending = false;
        if (state->columns[at.column].rows[static_cast<size_t>(at.row)].has_submenu) {
            menu_open_submenu(ui, *state, at.column, at.row, false);
        } else {
            menu_pick(ui, *state, at.column, at.row);
        }
        return;
    }
}

bool p_menu_holds_input(ui_t& ui, widget_record_t& record) {
    return p_menu_of(ui, record) != nullptr;
}

bool menu_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double) {
    menu_state_t* found = p_menu_of(ui, record);
    if (found == nullptr || p_is_button(event)) return false;
    const bool key_down = event.kind == platform_event_kind_t::KEYBOARD && event.key_pressed;
    if (!key_down && event.kind != platform_event_kind_t::TEXT) return false;
    menu_state_t& state = *found;
    const int64_t column = std::clamp<int64_t>(state.columns_open - 1, 0, MENU_COLUMNS_MAX - 1);
    menu_column_t& c = state.columns[column];
    const int64_t cur = current_row(c);
    const bool repeat = event.repeat;
    const bool dropdown = state.mode == menu_mode_v::DROPDOWN;

    // 1. Moving the highlight.
    constexpr key_action_t MOVES = key_action::MOVE_UP | key_action::MOVE_DOWN | key_action::MOVE_FIRST |
                                   key_action::MOVE_LAST | key_action::PAGE_UP | key_action::PAGE_DOWN;
    if (const key_action_t move = p_key_first_of(ui, MOVES, KEY_EXTRAS_ANY)) {
        state.hover_pending = false;
        const int64_t target = move_target(c, move, cur);
        if (target >= 0 && target != cur) {
            c.highlight = target;
            menu_scroll_to_show(ui, state, column, target, 0);
            request_redraw();
        }
        return true;
    }
    const bool right = p_key(ui, key_action::MOVE_RIGHT, KEY_EXTRAS_ANY);
    const bool left = p_key(ui, key_action::MOVE_LEFT, KEY_EXTRAS_ANY);
    // 2. Sideways within a tile line.
    if ((right || left) && cur >= 0 && c.rows[cur].tile >= 0) {
        state.hover_pending = false;
        const int64_t line = c.rows[cur].line;
        const int64_t first = c.line_rows[static_cast<size_t>(line)];
        const int64_t end = c.line_rows[static_cast<size_t>(line + 1)];
        const int64_t step = right ? 1 : -1;
        for (int64_t r = cur + step; r >= first && r < end; r += step) {
            if (!c.rows[r].enabled) continue;
            c.highlight = r;
            c.tile = c.rows[r].tile;
            request_redraw();
            return true;
        }
        if (right) return true;
    }
    // 3. Activate.
    if (p_key(ui, key_action::ACTIVATE, KEY_EXTRAS_ANY)) {
        state.hover_pending = false;
        if (!repeat && cur >= 0) open_or_pick(ui, state, column, cur);
        return true;
    }
    // 4. Into a submenu.
    if (right) {
        state.hover_pending = false;
        if (!repeat && cur >= 0 && c.rows[cur].has_submenu && !dropdown)
            menu_open_submenu(ui, state, column, cur, true);
        return true;
    }
    // 5. Out of a submenu.
    if (left) {
        state.hover_pending = false;
        if (column > 0) {
            state.columns_open = column;
            request_redraw();
        }
        return true;
    }
    // 6. Tab closes the menu and still moves the focus.
    if (p_key(ui, key_action::FOCUS_NEXT, KEY_EXTRAS_ANY) || p_key(ui, key_action::FOCUS_PREVIOUS, KEY_EXTRAS_ANY)) {
        popup_close(ui);
        return false;
    }
    // 7. A command's own key picks its row.
    if (!dropdown && ui.key_table.stroke_came) {
        const menu_key_row_t at = p_menu_key_row(ui, state, ui.key_table.stroke);
        if (at.row >= 0) {
            state.hover_pending = false;
            if (!repeat) menu_pick(ui, state, at.column, at.row);
            return true;
        }
    }
    // 8. Mnemonics.
    if (!key_down || dropdown || !is_letter_or_digit(event.key) || event.ctrl || event.alt || event.meta) return false;
    const auto key = static_cast<uint8_t>(event.key >= 'A' && event.key <= 'Z' ? event.key - 'A' + 'a' : event.key);
    int64_t matches = 0, first = -1, after = -1;
    for (size_t r = 0; r < c.rows.size(); r++) {
        if (!c.rows[r].enabled || c.rows[r].key != key) continue;
        const auto at = static_cast<int64_t>(r);
        matches++;
        if (first < 0) first = at;
        if (after < 0 && at > cur) after = at;
    }
    if (matches == 0) return false;
    state.hover_pending = false;
    if (matches == 1) {
        if (!repeat) open_or_pick(ui, state, column, first);
        return true;
    }
    c.highlight = after >= 0 ? after : first;
    menu_scroll_to_show(ui, state, column, c.highlight, 0);
    request_redraw();
    return true;
}

}  // namespace vuzar
