// The results grid's input and commands; see grid.h.
//
// Hit-testing a press (lengths in UI units times the scale s):
//   header band   visible y below 32     the column under x sorts (primary press only); the
//                                        corner and right of the last column do nothing
//   gutter        visible x below 48     column -1: the whole row
//   body          row = (canvas y - 32) / 28, the column under canvas x; below the last row or
//                                        right of the last column: nothing
// The header band is found by the visible y (it stays at the top while the cells scroll under
// it), the body by the canvas y.
#include <algorithm>
#include <cmath>

#include "app/command_rules.h"
#include "app/queries.h"
#include "app/sources.h"
#include "app/tabs.h"
#include "editor/module.h"
#include "panes/shared/grid.h"
#include "panes/shared/grid_copy.h"
#include "panes/shared/grid_draw.h"
#include "panes/shared/query_pane.h"
#include "panes/shared/results.h"
#include "vuzar/input/commands.h"
#include "vuzar/input/input.h"
#include "vuzar/input/key_lookup.h"
#include "vuzar/input/keys.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/menus.h"
#include "vuzar/widgets/right_click.h"
#include "vuzar/widgets/scroll.h"
#include "zevod/result.h"

namespace vornel {

grid_hooks_t grid_hooks;

namespace {

std::string last_grid;

void clear_selection(query_session_t& session) {
    session.anchor_row = session.anchor_column = session.cursor_row = session.cursor_column = -1;
}

// The column whose span holds canvas x, or -1.
int64_t column_at(const query_result_t& result, float x, float s) {
    float left = GRID_GUTTER_WIDTH * s;
    for (size_t c = 0; c < result.column_widths.size(); c++) {
        const float w = result.column_widths[c];
        if (x >= left && x < left + w) return static_cast<int64_t>(c);
        left += w;
    }
    return -1;
}

void press(vuzar::ui_t& ui, const vuzar::mouse_event_t& event, vuzar::rect_t canvas, query_result_t& result,
           query_session_t& session, float s) {
    const vuzar::rect_t visible = result.scroll.rect;
    const float visible_x = event.x - visible.x, visible_y = event.y - visible.y;
    const float x = event.x - canvas.x, y = event.y - canvas.y;
    const int64_t column = column_at(result, x, s);
    const bool primary = event.button == vuzar::BUTTON_LEFT;
    if (visible_y < GRID_HEADER_HEIGHT * s) {
        if (visible_x < GRID_GUTTER_WIDTH * s || column < 0 || !primary) return;
        begin_sort_result(result, column);
        clear_selection(session);
        return;
    }
    const int64_t rows = static_cast<int64_t>(result.visible_rows.size());
    const int64_t row = static_cast<int64_t>(std::floor((y - GRID_HEADER_HEIGHT * s) / (GRID_ROW_HEIGHT * s)));
    if (row < 0 || row >= rows) return;
    int64_t pressed_column = -1;
    if (visible_x >= GRID_GUTTER_WIDTH * s) {
        if (column < 0) return;
        pressed_column = column;
    }
    if (primary) {
        session.cursor_row = row;
        session.cursor_column = pressed_column;
        if (!event.shift || session.anchor_row < 0) {
            session.anchor_row = row;
            session.anchor_column = pressed_column;
        }
        if (event.click_count == 2 && pressed_column >= 0 && grid_hooks.open_result_row)
            grid_hooks.open_result_row(ui, session, result, row);
        return;
    }
    if (event.button != vuzar::BUTTON_RIGHT) return;
    // A menu press inside the selection keeps it, so the menu's commands act on all of it.
    const selected_cells_t sel = selected_cells(session, result);
    const bool outside =
        !sel.ok || row < sel.first_row || row > sel.last_row ||
        (pressed_column >= 0 && (pressed_column < sel.first_column || pressed_column > sel.last_column));
    if (outside) {
        session.anchor_row = session.cursor_row = row;
        session.anchor_column = session.cursor_column = pressed_column;
    }
    vuzar::right_click_menu_open_at(ui, p_grid_menu_id(), event.x, event.y);
}

void arrow_key(vuzar::key_event_t& ev, query_result_t& result, query_session_t& session, float s) {
    using namespace vuzar::key_action;
    struct move_t {
        vuzar::key_action_t action;
        int64_t rows, columns;
    };
    constexpr move_t MOVES[] = {{MOVE_UP, -1, 0}, {MOVE_DOWN, 1, 0}, {MOVE_LEFT, 0, -1}, {MOVE_RIGHT, 0, 1}};
    for (const move_t& m : MOVES) {
        if (!vuzar::p_key(ev, m.action, vuzar::KEY_EXTRAS_ANY)) continue;
        ev.ran = true;
        const int64_t rows = static_cast<int64_t>(result.visible_rows.size());
        const int64_t columns = static_cast<int64_t>(result.result.columns.size());
        if (rows == 0 || columns == 0) return;
        const int64_t r = session.cursor_row + m.rows;
        const int64_t c = std::max<int64_t>(session.cursor_column, 0) + m.columns;
        session.cursor_row = std::clamp<int64_t>(r, 0, rows - 1);
        session.cursor_column = std::clamp<int64_t>(c, 0, columns - 1);
        if ((vuzar::p_key_extra_modifiers(ev, m.action) & vuzar::MOD_SHIFT) == 0 || session.anchor_row < 0) {
            session.anchor_row = session.cursor_row;
            session.anchor_column = session.cursor_column;
        }
        // The extra header height keeps the cursor row clear of the fixed header band.
        const float top = GRID_ROW_HEIGHT * s * static_cast<float>(session.cursor_row);
        vuzar::scroll_to_show_range(result.scroll, top, top + GRID_ROW_HEIGHT * s + GRID_HEADER_HEIGHT * s, 1, 0, 0,
                                    false);
        return;
    }
}

query_session_t* active_session() {
    tab_t* tab = current_tab();
    return tab == nullptr ? nullptr : find_query_session(tab->id);
}

}  // namespace

// ---- Update ----------------------------------------------------------------------------------

const std::string& last_grid_id() {
    return last_grid;
}

void update_grid(vuzar::ui_t& ui, std::string_view grid_id, query_result_t& result, query_session_t& session) {
    if (last_grid != grid_id) last_grid.assign(grid_id);
    measure_result_columns(result);
    // A sort or filter under way moves on a slice a frame; its rows landing move every row.
    if (step_result_arranging(result)) clear_selection(session);
    if (!result_arranging_word(result).empty()) vuzar::request_frame_at(vuzar::time_now() + 1.0 / 60);
    const float s = vuzar::ui_scale();
    const vuzar::id_t id = vuzar::p_id(grid_id);
    const vuzar::control_t* control = vuzar::p_control(ui.input, id);
    if (control != nullptr) {
        const vuzar::rect_t canvas = control->rect;
        for (const vuzar::mouse_event_t& event : ui.input.mouse_events)
            if (event.id == id && event.kind == vuzar::MOUSE_PRESS) press(ui, event, canvas, result, session, s);
    }
    for (vuzar::key_event_t& ev : ui.key_events) {
        if (ev.focus != id || ev.ran) continue;
        if (ev.event.kind != vuzar::platform_event_kind_t::KEYBOARD || !ev.event.key_pressed) continue;
        arrow_key(ev, result, session, s);
    }
}

// ---- Which grid the commands act on ----------------------------------------------------------

grid_target_t grid_focused(const vuzar::ui_t& ui) {
    query_session_t* session = active_session();
    if (session == nullptr) return {nullptr, nullptr, "No rows shown"};
    const int64_t at = session->active_result;
    if (at < 0 || at >= static_cast<int64_t>(session->results.size())) return {nullptr, nullptr, "No rows shown"};
    query_result_t& result = session->results[static_cast<size_t>(at)];
    if (result.result.kind != zevod::result_kind_t::ROWS || result.result.row_count == 0 || session->running)
        return {nullptr, nullptr, "No rows shown"};
    if (last_grid.empty()) return {nullptr, nullptr, "Click a cell in the results first"};
    // An open grid menu holds the focus itself, and its commands must stay enabled.
    vuzar::ui_t& mutable_ui = const_cast<vuzar::ui_t&>(ui);
    if (!vuzar::p_menu_open(mutable_ui, p_grid_menu_id()) && !command_focused(ui, vuzar::p_id(last_grid)))
        return {nullptr, nullptr, "Click a cell in the results first"};
    return {session, &result, {}};
}

namespace grid_rules {

rule_answer_t focused(vuzar::ui_t* ui) {
    if (ui == nullptr) return {false, "Click a cell in the results first"};
    const grid_target_t grid = grid_focused(*ui);
    if (grid.session == nullptr) return {false, grid.reason};
    return {};
}

rule_answer_t selected(vuzar::ui_t* ui) {
    if (ui == nullptr) return {false, "Click a cell in the results first"};
    const grid_target_t grid = grid_focused(*ui);
    if (grid.session == nullptr) return {false, grid.reason};
    if (grid.session->cursor_row < 0 || grid.result->visible_rows.empty())
        return {false, "Click a cell in the results first"};
    return {};
}

rule_answer_t rule(vuzar::ui_t* ui) {
    const rule_answer_t answer = selected(ui);
    if (!answer.allowed) return answer;
    const grid_target_t grid = grid_focused(*ui);
    if (find_connection(grid.session->connection_id) == nullptr) return {false, "The connection is gone"};
    return {};
}

}  // namespace grid_rules

// ---- Commands --------------------------------------------------------------------------------

namespace {

void select_rows(const vuzar::command_args_t& args) {
    const grid_target_t grid = grid_focused(*args.ui);
    if (grid.session == nullptr) return;
    const selected_cells_t sel = selected_cells(*grid.session, *grid.result);
    if (!sel.ok) return;
    grid.session->anchor_row = sel.first_row;
    grid.session->cursor_row = sel.last_row;
    grid.session->anchor_column = grid.session->cursor_column = -1;
}

void select_columns(const vuzar::command_args_t& args) {
    const grid_target_t grid = grid_focused(*args.ui);
    if (grid.session == nullptr) return;
    const selected_cells_t sel = selected_cells(*grid.session, *grid.result);
    if (!sel.ok) return;
    grid.session->anchor_row = 0;
    grid.session->anchor_column = sel.first_column;
    grid.session->cursor_row = static_cast<int64_t>(grid.result->visible_rows.size()) - 1;
    grid.session->cursor_column = sel.last_column;
}

void select_all(const vuzar::command_args_t& args) {
    const grid_target_t grid = grid_focused(*args.ui);
    if (grid.session == nullptr) return;
    grid.session->anchor_row = 0;
    grid.session->anchor_column = grid.session->cursor_column = -1;
    // With every row filtered out the cursor stays at -1: nothing is selected.
    grid.session->cursor_row = static_cast<int64_t>(grid.result->visible_rows.size()) - 1;
}

void open_row(const vuzar::command_args_t& args) {
    const grid_target_t grid = grid_focused(*args.ui);
    if (grid.session != nullptr) open_result_row(*args.ui, *grid.session, grid.session->cursor_row);
}

}  // namespace

void register_grid_command_rows(vuzar::ui_t& ui, std::span<const grid_command_t> rows) {
    for (const grid_command_t& row : rows) {
        vuzar::command_config_t c;
        c.name = row.name;
        c.label = row.label;
        c.keys = row.keys;
        c.icon = row.icon;
        c.enabled = row.rule.enabled;
        c.reason = row.rule.reason;
        c.run = row.run;
        vuzar::command(ui, c);
    }
}

void register_grid_commands(vuzar::ui_t& ui) {
    const grid_command_t ROWS[] = {
        {"grid.select-row", "Select Row", {}, "select-row", command_rule<grid_rules::selected>(), select_rows},
        {"grid.select-column",
         "Select Column",
         {},
         "select-column",
         command_rule<grid_rules::selected>(),
         select_columns},
        {"grid.select-all", "Select All", "cmd A", "select-all", command_rule<grid_rules::focused>(), select_all},
        {"grid.open-row", "Open Row", "Space", "row-detail", command_rule<grid_rules::selected>(), open_row},
    };
    register_grid_command_rows(ui, ROWS);
    register_grid_copy_commands(ui);
}

std::vector<std::string_view> grid_menu_rows(vuzar::ui_t& ui) {
    std::vector<std::string_view> rows;
    for (std::string_view name : GRID_MENU_ROWS) {
        if (name == "-") {
            if (!rows.empty() && rows.back() != "-") rows.push_back(name);
        } else if (vuzar::command_info(ui, name).found) {
            rows.push_back(name);
        }
    }
    if (!rows.empty() && rows.back() == "-") rows.pop_back();
    return rows;
}

void use_results_grid() {
    query_pane_parts.update_grid = update_grid;
    query_pane_parts.set_result_filter = [](query_result_t& result, std::string_view text) {
        begin_result_filter(result, text);
    };
    command_hooks.register_grid_commands = register_grid_commands;
    use_row_dialog();
}

}  // namespace vornel
