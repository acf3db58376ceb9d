// The query pane: what a query or definition tab shows (a toolbar, the tab's SQL editor and, for
// a query tab, the results below a splitter). The model here is made fresh on every call from
// the tab, its session and its editor; the pane keeps no state per tab. The only pane-wide state
// is the results filter field and the grown list of result tab ids.
//
// Callers: the SQL tab (update then build, once a frame, for the active tab), the run requests
// (what the active tab offers), the schema tab (toolbar_begin, build_refresh_button) and the
// results area (query_content_begin). UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/options.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/edit/edit.h"
#include "vuzar/input/commands.h"

namespace vuzar {
struct ui_t;
}

namespace vornel {

struct tab_t;
struct query_session_t;
struct query_result_t;

struct query_pane_view_t {
    std::string editor_id;
    std::string database;
    bool picks_connection = false;
    bool saves_file = false;
    bool runs = false;
    bool explains = false;
    bool bulk_runs = false;
};

// A schema tab's view is empty; a query tab offers everything, a definition tab nothing but its
// editor.
query_pane_view_t query_pane_for_tab(const tab_t& tab);

struct byte_range_t {
    int64_t start = -1;
    int64_t end = -1;
};
// The statement at the caret with its own ";", or (-1, -1): no editor, a selection, or nothing
// there.
byte_range_t statement_at_cursor(const query_pane_view_t& view);
// The options with the statement "Run" would run outlined, for a pane that runs; otherwise the
// options' own outline stays.
editor_options_t outlined_query_text(const query_pane_view_t& view, const editor_options_t& options);

// The session's result tabs: its results, and one more that reports dropped result sets.
int64_t result_tab_count(const query_session_t& session);
// Keeps active_result below the tab count, never below 0.
void clamp_active_result(query_session_t& session);
// The result at active_result, or none (the tab that reports dropped results, or no results).
query_result_t* current_result(query_session_t& session);

// ---- Connection choices ------------------------------------------------------------------------

// The dropdown's rows: per connection (in list order) the connection itself, then each of its
// chosen databases. The three lists run in parallel; chosen is the row matching the tab (the last
// one when several match), -1 when none does.
struct connection_choices_t {
    std::vector<vuzar::menu_item_t> items;
    std::vector<std::string> connection_ids;
    std::vector<std::string> databases;
    int64_t chosen = -1;
};
connection_choices_t query_connection_choices(const tab_t& tab);

// ---- Ids -----------------------------------------------------------------------------------------

// The ids of the first count result tabs, from one list that only grows. A negative count stops
// the program.
std::span<const vuzar::id_t> result_tab_ids(int64_t count);
// "grid#<tab>#<active result>" and "<tab>#<active result>".
std::string result_grid_id(const tab_t& tab, const query_session_t& session);
std::string result_filter_id(const tab_t& tab, const query_session_t& session);

// ---- The results filter field (one for every pane) ---------------------------------------------

extern vuzar::edit_t result_filter_edit;
extern std::string result_filter_owner;    // the filter id of the result the field shows
extern std::string result_filter_applied;  // the text the field was loaded with or last applied

// ---- The parts later issues fill -----------------------------------------------------------------

// Every member may be empty: the pane then shows or does nothing there (an empty results box,
// no find bar, no grid input, no export menu).
struct query_pane_parts_t {
    std::function<void(vuzar::ui_t& ui, tab_t& tab, std::string_view editor_id, bool replacing)> update_find;
    std::function<void(vuzar::ui_t& ui, tab_t& tab, std::string_view editor_id, bool replacing)> build_find;
    std::function<void(vuzar::ui_t& ui, tab_t& tab, query_session_t& session)> build_results;
    std::function<void(query_result_t& result, std::string_view filter)> set_result_filter;
    std::function<void(vuzar::ui_t& ui, std::string_view grid_id, query_result_t& result, query_session_t& session)>
        update_grid;
    std::function<void(vuzar::ui_t& ui, query_result_t* result, query_session_t& session)> update_result_row;
    std::function<void(vuzar::ui_t& ui, query_result_t* result, query_session_t& session)> build_result_row;
    std::function<void(vuzar::ui_t& ui, tab_t& tab)> build_export_menu;
    // 0 CSV, 1 JSON, 2 TSV to the clipboard.
    std::function<void(vuzar::ui_t& ui, int64_t format)> export_result;
};
extern query_pane_parts_t query_pane_parts;

// ---- Update and build ------------------------------------------------------------------------------

// The pane's input of the frame: toolbar clicks become commands, the connection pick, the editor,
// the filter field and the result tabs.
void update_query_pane(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, const editor_options_t& options);
// The whole pane: toolbar, editor, the results split, and the pane's menus.
void build_query_pane(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, const editor_options_t& options);
void build_query_toolbar(vuzar::ui_t& ui, tab_t& tab, const query_pane_view_t& view, query_session_t& session);

// A wrapping toolbar row with a bottom rule; the caller closes it with box_end.
void toolbar_begin(vuzar::ui_t& ui, std::string_view id);
// A 30-unit text button (its script name the part of id after the last "/") with a tooltip.
void query_pane_button(vuzar::ui_t& ui, std::string_view id, std::string_view label, std::string_view tip, bool primary,
                       bool enabled, std::string_view icon);
void query_pane_icon_button(vuzar::ui_t& ui, std::string_view id, std::string_view icon, std::string_view fallback,
                            std::string_view tip, bool enabled);
// "<tip> · <the command's shortcut>"; the separator stays when there is no shortcut.
std::string query_pane_tip(vuzar::ui_t& ui, std::string_view tip, std::string_view command);
void build_refresh_button(vuzar::ui_t& ui, tab_t& tab);
void build_connection_menu(vuzar::ui_t& ui, const query_session_t& session);
// The centred content box qpane/content of the results area; closed with box_end.
void query_content_begin(vuzar::ui_t& ui, float gap);

// ---- The results area (query_pane_results.cpp) ---------------------------------------------------

// The lower half of a query tab: the band (result tabs or the "Results" title, the status, Load
// more, the filter field, Export) and the body for the shown result.
void build_query_results(vuzar::ui_t& ui, tab_t& tab, query_session_t& session);
// The label of the result tab at `index` (below the number of results): "Error" or "Cancelled",
// "% statements" for several combined, else "Result %" (with its row count for rows), numbered
// by the statements that ran before it.
std::string result_tab_label(const query_session_t& session, int64_t index);
// An OK result's summary: its headline, notices and SQL.
void build_query_message(vuzar::ui_t& ui, query_result_t& result);
std::string query_message_headline(const query_result_t& result);
// The statement shown under a result's headline or error: its first line, at most 200 bytes,
// with "…" when anything was left out (a script of megabytes must not fill the results area).
std::string statement_line(std::string_view sql);
// An ERROR result's box.
void build_query_error(vuzar::ui_t& ui, query_result_t& result);
void build_centered_query_message(vuzar::ui_t& ui, std::string_view text);
// What the body shows before anything ran.
void build_empty_query_hint(vuzar::ui_t& ui);
// "<1 ms", "13 ms" (half up), "1.5 s", "2 s".
std::string format_milliseconds(double ms);
// "42 s", "1:05", "75:30" (whole seconds; minutes are not carried into hours).
std::string format_elapsed_time(double seconds);
// Fills the query pane's results seams: the area, the filter, the grid and its commands, and the
// arranging and measuring of arriving results.
void use_results_area();

// The results commands (export as CSV or JSON, copy as TSV).
void register_query_pane_commands(vuzar::ui_t& ui);

}  // namespace vornel
