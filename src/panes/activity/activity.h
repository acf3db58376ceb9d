// The Activity pane and the status bar. The pane is the band at the bottom of the main column
// that lists the activity records (app/activity.h) newest first, filtered by a scope (the active
// tab, one connection or all) and a switch for background reads; a row expands to its whole text
// on a click. The status bar below it says what the active tab's connection is doing (the newest
// request of the pane's scope, else the connection's state, and a definition tab's own read),
// toggles the pane and shows the caret's place.
//
// Both share the pane's state and its record filter. update_activity takes this frame's clicks
// (the status box, "Dismiss error", the pane's close button, scope bar, connection dropdown and
// rows); the frame update calls it after the window's panes and the replies. build_activity and
// build_activity_status are called by the window shell while it builds the main column.
//
// The pane's state lives for the run and is never saved; only the settings `activity` and
// `activity_height` are, with the settings file. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vuzar/widgets/scroll.h"

namespace vuzar {
struct ui_t;
struct font_t;
}  // namespace vuzar

namespace vornel {

struct activity_record_t;
struct tab_t;

enum class activity_scope_t : uint8_t { THIS_TAB = 0, THIS_CONNECTION = 1, ALL_CONNECTIONS = 2 };

struct activity_pane_t {
    activity_scope_t scope = activity_scope_t::THIS_TAB;
    std::string scope_connection;  // the connection listed in THIS_CONNECTION; may be empty
    bool show_background = false;
    std::vector<int64_t> expanded_ids;
    // One horizontal scroll per record, by record id; boxed so a scroll keeps its address while
    // the table grows (the UI reads it until the next frame's input has ended).
    std::unordered_map<int64_t, std::unique_ptr<vuzar::scroll_t>> row_scrolls;
    vuzar::scroll_t list_scroll;
    int64_t synced_next_id = 0;  // next_activity_id and the list's length at the last sync
    int64_t synced_count = 0;
};

extern activity_pane_t activity_pane;

// Back to the start-up state (tests).
void reset_activity_pane();

// ---- The pane --------------------------------------------------------------------------------

// This frame's input: the status bar's clicks, then (while the pane is shown) the row scrolls'
// sync, the close button, the scope bar, the connection dropdown and the rows' presses.
void update_activity(vuzar::ui_t& ui);
// The divider and the pane while the setting `activity` is on; nothing otherwise.
void build_activity(vuzar::ui_t& ui);
// One row of a height in pixels.
void build_activity_row(vuzar::ui_t& ui, const activity_record_t& record, float height);
// A record's row height in pixels for a row width in pixels: its texts measured one line per line
// feed, at least 28 units, 12 more when the widest line needs the row's horizontal scroll bar.
float activity_row_height(vuzar::ui_t& ui, const activity_record_t& record, float width);

// Whether the record is listed: background reads only with the switch on; in THIS_TAB scope the
// active tab's records (none without a tab), in THIS_CONNECTION those of scope_connection (none
// while it is empty), all in ALL_CONNECTIONS.
bool p_activity_listed(const activity_record_t& record, const tab_t* active);

// The connection dropdown's choices: every saved connection ("name · place"), then, from the
// records newest first, each connection that is no longer saved ("name · place (removed)").
struct activity_connections_t {
    std::vector<std::string> ids;
    std::vector<std::string> labels;
};
activity_connections_t activity_connections();

// "connection · place · database · tab", "Connection activity" standing for no tab.
std::string activity_record_context(const activity_record_t& record);
// The text as a collapsed row shows it: at most three lines and 512 bytes, cut at a character
// boundary and followed by "\n…"; whole: unchanged.
std::string activity_preview(std::string_view text, bool whole);
// The preview of the record's SQL, or of its action when it has none.
std::string activity_entry_text(const activity_record_t& record, bool expanded);
// The small mono font for SQL, the small italic font for an action label.
vuzar::font_t* activity_entry_font(const activity_record_t& record);
// "Cancelling" for an unfinished record whose cancel was asked, else its status's label.
std::string_view activity_state_label(const activity_record_t& record);
// "state · N ms" (running records: the time since they started at `now`), and for a completed
// query or script with a row count " · N row(s)".
std::string activity_result_text(const activity_record_t& record, double now);
// "HH:MM:SS" of the record's start in local time.
std::string activity_time_text(const activity_record_t& record);

// ---- The status bar --------------------------------------------------------------------------

// The record the status bar reports for the tab (null: none): the newest listed record, but an
// unfinished one wins over newer finished ones. Records read from the history at start-up are
// skipped, except, in THIS_TAB scope, a definition tab's own record, which is the only one
// reported for such a tab and only until it was seen or 2.6 s after it completed.
const activity_record_t* activity_status_record(const tab_t* tab, double now);

enum class status_tone_t : uint8_t { DIM = 0, OK = 1, DANGER = 2 };

// What the status bar's activity box says for the active tab at `now`.
struct activity_status_look_t {
    std::string text;
    status_tone_t tone = status_tone_t::DIM;
    bool dismiss = false;  // the "Dismiss error" button shows
    double frame_at = 0;   // above 0: a frame is wanted then ("Definition loaded" goes away)
};
activity_status_look_t activity_status_look(const tab_t* tab, double now);

// "Ln L, Col C", the column written "~C" when it is not exact.
std::string caret_position_text(int64_t line, int64_t column, bool exact);

// The band along the bottom edge, built every frame.
void build_activity_status(vuzar::ui_t& ui);

}  // namespace vornel
