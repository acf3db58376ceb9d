// The results grid: one kept result set drawn as a table with a fixed header row (each column's
// name, type and sort arrow) and a fixed row-number column, over a scroll area that holds one
// canvas as large as the whole grid. Only the rows and columns that meet the visible rectangle
// are drawn or measured, so a result of any length costs the same per frame.
//
// The grid keeps no state of its own: the scroll position, sort and widths live in the result,
// the selection (anchor and cursor cells; rows are positions in visible_rows, column -1 the whole
// row) in the tab's session. update_grid turns the last build's presses and keys into selection
// and sort changes; the grid commands act on the grid that grid_focused finds.
//
// Callers: the results area (build_grid, every frame, for a shown rows result; update_grid in the
// query pane's update), the command registry (register_grid_commands at start-up), and the grid
// copies and row dialog, which read grid_focused and the selection. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_hooks.h"
#include "app/command_rules.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/draw/rect.h"
#include "vuzar/input/commands.h"

namespace vuzar {
struct ui_t;
struct edit_t;
}  // namespace vuzar

namespace vornel {

struct query_result_t;
struct query_session_t;

// ---- Geometry (UI units; times the UI scale in pixels) ----------------------------------------

inline constexpr float GRID_HEADER_HEIGHT = 32;
inline constexpr float GRID_ROW_HEIGHT = 28;
inline constexpr float GRID_GUTTER_WIDTH = 48;
inline constexpr float GRID_CELL_INSET = 12;
inline constexpr float GRID_MENU_WIDTH = 230;

// The grid's right-click menu: its owner id and its entries, every grid command in menu order
// with "-" between the groups (the menu shows the ones registered).
vuzar::id_t p_grid_menu_id();
extern const std::string_view GRID_MENU_ROWS[10];

// ---- Build and draw --------------------------------------------------------------------------

// The grid for this frame: the scroll area over the result's scroll, the canvas (id from the
// grid id text, script name "grid") taking mouse and keys, and the grid's menu while open.
void build_grid(vuzar::ui_t& ui, std::string_view grid_id, query_result_t& result, query_session_t& session);
// The canvas's draw procedure; data is the build's record of result, session and scroll.
void draw_grid(vuzar::ui_t& ui, vuzar::id_t id, vuzar::rect_t rect, void* data);

// ---- Input and commands ----------------------------------------------------------------------

// The grid's input of this frame (measures first): header presses sort, body presses select,
// a menu press opens the grid's menu, arrow keys move the cursor and scroll to it.
void update_grid(vuzar::ui_t& ui, std::string_view grid_id, query_result_t& result, query_session_t& session);

// The grid the grid commands act on, or why there is none ("No rows shown", "Click a cell in the
// results first").
struct grid_target_t {
    query_session_t* session = nullptr;
    query_result_t* result = nullptr;
    std::string_view reason;
};
grid_target_t grid_focused(const vuzar::ui_t& ui);
// The id text of the grid update_grid handled last; empty before any.
const std::string& last_grid_id();

// The grid commands' rules: a focused grid with a cell selected; a focused grid; a selected cell
// and the tab's connection still there (Copy as INSERT).
namespace grid_rules {
rule_answer_t selected(vuzar::ui_t* ui);
rule_answer_t focused(vuzar::ui_t* ui);
rule_answer_t rule(vuzar::ui_t* ui);
}  // namespace grid_rules

// Registers grid.select-row, grid.select-column, grid.select-all and grid.open-row, and the copy
// commands.
void register_grid_commands(vuzar::ui_t& ui);

// One grid command as the registry takes it; every grid command is registered through this.
struct grid_command_t {
    std::string_view name, label, keys, icon;
    command_rule_pair_t rule;
    vuzar::command_run_t run;
};
void register_grid_command_rows(vuzar::ui_t& ui, std::span<const grid_command_t> rows);

// What the grid asks of the row dialog, which a later module fills; empty: a double press on a
// cell only selects it.
struct grid_hooks_t {
    std::function<void(vuzar::ui_t& ui, query_session_t& session, query_result_t& result, int64_t row)> open_result_row;
};
extern grid_hooks_t grid_hooks;

// Fills the query pane's grid seams (its update and the results area's body).
void use_results_grid();

// ---- The row dialog (grid_row.cpp) ---------------------------------------------------------------

// Opens the one row dialog on a visible row of the session's shown result; a negative row does
// nothing.
void open_result_row(vuzar::ui_t& ui, query_session_t& session, int64_t row);
// Refills the drafts (one per column) from a visible row of the result.
void fill_row_drafts(const query_result_t& result, int64_t row, int64_t result_index);
// Refills the drafts when the row, the result, or the edited row's stored cells changed since
// they were filled; otherwise they keep what the user typed.
void refresh_row_drafts(const query_session_t& session, const query_result_t& result);
// The query pane's calls every frame, with the shown result (or none) and the tab's session.
void update_result_row(vuzar::ui_t& ui, query_result_t* result, query_session_t& session);
void build_result_row(vuzar::ui_t& ui, query_result_t* result, query_session_t& session);

// What the dialog shows for the session's row: the title, whether the values are fields, the
// footer's buttons (the first has the default look) and the note.
struct row_dialog_look_t {
    int64_t row = 0;  // the row shown, clamped to the visible rows
    std::string title;
    bool editable = false;
    bool reload_mode = false;
    std::vector<std::string> buttons;
    std::vector<bool> enabled;
    std::string note;
    bool note_is_error = false;  // in the danger colour
};
row_dialog_look_t row_dialog_look(query_session_t& session, const query_result_t& result);
// The footer's buttons by what they do, the same in both layouts.
enum class row_button_t : uint8_t { PRIMARY = 0, CLOSE = 1, NEXT = 2, PREVIOUS = 3 };
void row_dialog_press(vuzar::ui_t& ui, query_result_t& result, query_session_t& session, row_button_t button);
// The drafts the fields edit, and whether the dialog follows this session.
std::vector<vuzar::edit_t>& row_drafts();
bool row_dialog_for(const query_session_t& session);

// Fills the grid's and the query pane's row dialog seams.
void use_row_dialog();

}  // namespace vornel
