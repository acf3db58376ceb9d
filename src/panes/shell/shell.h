// The window shell: the pair of operations the frame calls once each (update_window for input,
// build_window inside the UI build) and, between them, every pane and dialog of the main window
// in a fixed order. The shell owns the outer layout (the title bar, the main column with the
// active tab's pane, and the Data sources pane on the right behind a splitter), the empty window
// shown when no tab is active, the new-tab menu, dropped files and the document tabs' clicks. It
// reads the open tabs, the active tab and the settings; its one state of its own is the width the
// Data sources pane is shown at, which may give way to a narrow window (p_shown_pane_width).
//
// The panes and dialogs that later modules add are reached through window_hooks; each member
// starts empty (nothing happens) until its module fills it.
//
// Callers: the start-up's frame hooks (app_hooks.update_window, app_hooks.build_window).
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/ids.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;

// The seams of the panes and dialogs built by other modules, in the order the shell calls them.
// An empty member does nothing; build_sources' default builds an empty pane of its width.
struct window_hooks_t {
    // The schema tab's pane (a SCHEMA tab's update and build).
    std::function<void(vuzar::ui_t& ui, tab_t& tab)> update_schema_tab;
    std::function<void(vuzar::ui_t& ui, tab_t& tab)> build_schema_tab;
    // The control that takes a schema tab's keys when it becomes active: the editor of the SQL it
    // shows, or its diagram.
    std::function<vuzar::id_t(tab_t& tab)> schema_tab_first_control;
    // The Data sources pane: its input while shown, its build at the pane's width, its dot menu.
    std::function<void(vuzar::ui_t& ui)> update_sources;
    std::function<void(vuzar::ui_t& ui, float width)> build_sources;
    std::function<void(vuzar::ui_t& ui)> build_source_dot_menu;
    // The Activity pane and the status bar, under the tab's pane.
    std::function<void(vuzar::ui_t& ui)> build_activity;
    std::function<void(vuzar::ui_t& ui)> build_activity_status;
    // Prompts and dialogs.
    std::function<void(vuzar::ui_t& ui)> update_close_tab_prompt;
    std::function<void(vuzar::ui_t& ui)> build_close_tab_prompt;
    std::function<void(vuzar::ui_t& ui)> update_connection_dialogs;
    std::function<void(vuzar::ui_t& ui)> build_connection_dialogs;
    std::function<void(vuzar::ui_t& ui)> update_settings_dialog;
    std::function<void(vuzar::ui_t& ui)> build_settings_dialog;
    std::function<void(vuzar::ui_t& ui)> update_picker;
    std::function<void(vuzar::ui_t& ui)> build_picker;
    std::function<void(vuzar::ui_t& ui)> update_table_info;
    std::function<void(vuzar::ui_t& ui)> build_table_info;
};

extern window_hooks_t window_hooks;
// Every member back to its default.
void reset_window_hooks();

// The Data sources pane's width bounds, UI units at scale 1 and zoom 1.
inline constexpr float PANE_WIDTH_LOW = 200;
inline constexpr float PANE_WIDTH_HIGH = 600;
// What the main column keeps beside the Data sources pane (with the divider), UI units, when its
// content needs less: a query tab's results band (its result tab, the status, the filter and
// Export) on one line.
inline constexpr float MAIN_COLUMN_LEAST = 400;
// The divider between the main column and the pane, UI units.
inline constexpr float PANE_DIVIDER = 1;

// The Data sources pane's shown width, UI units, for the width the user chose, a window
// window_units wide and the main column's least width in the last layout (main_least): the
// choice while the main column keeps the larger of MAIN_COLUMN_LEAST and main_least beside it
// (with the divider), less in a narrower window, never below PANE_WIDTH_LOW. The pane gives way
// to the window only: the shell applies this at the first frame and whenever the window's width
// (in units) changes, shows a move of the splitter as made, and narrows the pane in between only
// as far as a main column whose content grew needs; settings.pane_width keeps the choice.
float p_shown_pane_width(float chosen, float window_units, float main_least);

// ---- The frame ---------------------------------------------------------------------------------

// Input: tab clicks, the title bar's buttons, the empty window's buttons, dropped files, then the
// active tab's pane, the Data sources pane and every prompt and dialog, in that order.
void update_window(vuzar::ui_t& ui);
// Layout: the title bar, the main column, the Data sources pane, then the layers over them.
void build_window(vuzar::ui_t& ui);

// The content of the main column when no tab is active: "No open tabs" and its buttons.
void build_empty_window(vuzar::ui_t& ui);
// The new-tab menu of the title bar's plus button, while it is open.
void build_new_tab_menu(vuzar::ui_t& ui);
// Its command names in order: the first action, "file.new-database", "file.open", then a
// divider and file.recent/0.. for the first 10 recent files (none without recent files).
std::vector<std::string> new_tab_menu_rows(bool new_connection_first, size_t recent_count);
// A recent file's row label: its name, two spaces, a middle dot, two spaces and its folder's
// name; "&" doubled so the menu shows it rather than underlining the next letter.
std::string recent_file_label(std::string_view path);

// True when there is no saved connection and either the connections are loaded or no vault
// file exists: the window then offers a new connection first. A locked vault counts as holding
// connections.
bool p_new_connection_first();

// ---- The title bar (header.cpp) ----------------------------------------------------------------

// The window's own title bar: document tabs, the new-tab button, a drag spacer and the Data
// sources toggle.
void build_window_header(vuzar::ui_t& ui);
// A document tab's widget id: the tab's id string hashed under the id of "shell/tabs", so a tab
// keeps its id wherever it moves in the row.
vuzar::id_t p_tab_widget_id(const tab_t& tab);
// The id a tab's close button reports under.
vuzar::id_t p_tab_close_id(const tab_t& tab);

}  // namespace vornel
