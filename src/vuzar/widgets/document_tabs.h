// Document tab rows: the strip of tabs across the top of the main window (one per open document)
// and the strip of result tabs in the query pane. Every frame the owner calls doc_tabs_begin with
// the ids of all its tabs and the open one's index, builds with doc_tab exactly the tabs it
// returned, in that order, and calls doc_tabs_end. The row keeps the rest in its widget memory:
// every tab's measured widths, the strip's scroll and the tab edges, the drag and rename state.
//
// What the row decides itself: each tab's width (between its least and full width while the tabs
// fit; one slot width for all of them once they don't, with two arrow buttons and a scrolling
// strip); which tabs are built (while overflowing only those within a view width of the visible
// part, plus the ones input still needs, with placeholder boxes for the rest, so 10 000 tabs cost
// a few dozen boxes); scrolling the open tab into view once when it changes; stepping tab by tab
// with the arrows. A tab measures itself when built, so titles are never all measured at once.
//
// Reports (the owner asks by id in its next update; each carries the modifiers of its event):
//   1  under a tab's id: clicked or activated by key; under its close button (part 1): clicked
//   6  under a tab's id: middle-button press
//   11, 12, 13 under the row id, item the tab: a rename accepted, left, cancelled (lasting)
//   14 under the row id, value the index to move before, item the tab: a drop (lasting)
//   18 under the row id, item the tab: a renamable tab was double-clicked
// The row never reorders or renames anything itself.
//
// Callers: the main window's header and the query pane build rows; the kit host's scenes; the
// widget passes call the slots. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuzar/boxel/core.h"
#include "vuzar/boxel/ids.h"
#include "vuzar/draw/rect.h"
#include "vuzar/text/text_types.h"
#include "vuzar/theme/color.h"
#include "vuzar/widgets/scroll.h"
#include "vuzar/widgets/widget.h"

namespace vuzar {

struct edit_t;
struct font_t;

// Parts of the row id.
namespace doc_tabs_part {
inline constexpr int64_t OVERLAY = 0;
inline constexpr int64_t STRIP = 1;  // the scrolling box that holds the tabs
inline constexpr int64_t LEFT = 2;   // the arrow buttons
inline constexpr int64_t RIGHT = 3;
inline constexpr int64_t LEFT_BOX = 4;  // the boxes around them
inline constexpr int64_t RIGHT_BOX = 5;
inline constexpr int64_t TRAILING_GAP = 6;
}  // namespace doc_tabs_part

// Parts of a tab id.
namespace doc_tab_part {
inline constexpr int64_t TITLE = 0;
inline constexpr int64_t CLOSE = 1;
inline constexpr int64_t ICON = 2;
inline constexpr int64_t END_SPOT = 3;  // where the close button or the unsaved dot sits
inline constexpr int64_t RENAME = 4;
inline constexpr int64_t UNDERLINE = 5;
inline constexpr int64_t DIVIDER = 6;
inline constexpr int64_t GAP = 7;  // the placeholder for the tabs skipped before it
}  // namespace doc_tab_part

// A tab's config flags.
namespace doc_tab_flags {
inline constexpr uint64_t OPEN = 1;
inline constexpr uint64_t DOT = 2;  // unsaved, and the close button not shown
inline constexpr uint64_t ENABLED = 4;
}  // namespace doc_tab_flags

// The arrows' width and height, UI units.
inline constexpr float DOC_TABS_ARROW = 24;

// A tab built this frame.
struct doc_tab_built_t {
    id_t id = 0;
    int64_t index = 0;  // in the row; -1 once a new id list no longer holds it
    std::string title;
    std::string icon;
    bool movable = false;
    bool renamable = false;
    bool renaming = false;
};

// A tab's widths in pixels: the narrowest it may become, its natural width, and its cap (0 none).
struct doc_tab_measure_t {
    float least = 0;
    float full = 0;
    float max = 0;
    bool measured = false;
};

// A placeholder box standing for the tabs from index `from` up to (not including) `to`.
struct doc_tab_gap_t {
    id_t id = 0;
    int64_t from = 0;
    int64_t to = 0;
};

struct doc_tab_average_t {
    float least = 0;
    float full = 0;
    float max = 0;  // always 0: unmeasured tabs have no cap
};

// The row's widget memory.
struct doc_tabs_memory_t {
    id_t id = 0;
    std::vector<doc_tab_built_t> built;  // this frame's, in build order
    std::vector<id_t> ids;               // the last doc_tabs_begin's, in row order
    std::vector<doc_tab_measure_t> measures;
    int64_t unmeasured = 0;
    std::vector<float> edges;  // count + 1 left edges in the strip; the last is its whole width
    float total_least = 0;     // over the measured tabs
    float max_least = 0;
    float measured_target = 0;  // the target the edges were computed for
    doc_tab_average_t average;  // stands in for unmeasured tabs
    bool measured = false;      // edges and totals are up to date
    bool replace = false;       // a measure changed: the place step sets widths again
    std::vector<int64_t> wanted;
    int64_t next_wanted = 0;
    bool overflow_at_begin = false;
    bool overflow_placed = false;
    int64_t after_built = 0;  // the start of the next gap
    std::vector<doc_tab_gap_t> gaps;
    id_t drag = 0;
    int64_t drop_index = -1;
    rect_t drop_marker;
    id_t rename_reported = 0;
    scroll_t scroll;
    bool overflow = false;
    bool overflow_before = false;
    float available = 0;  // for the tabs and the arrows, pixels
    float target = 0;     // the slot width while overflowing, else 0
    int64_t open_index = -1;
    id_t open_id = 0;
    id_t open_built_id = 0;
    id_t followed_id = 0;
    int64_t followed_count = 0;
    float followed_room = 0;  // available when the open tab was last followed
    std::vector<int64_t> kept;  // scratch of doc_tabs_wanted
};

// Everything a tab is built with besides its id. Lengths in UI units.
struct doc_tab_decl_t {
    std::string_view title;
    bool open = false;
    bool has_changes = false;  // unsaved: a dot stands where the close button goes
    font_t* font = nullptr;    // null: the UI font
    bool closable = true;
    bool enabled = true;
    float height = 30;
    float width = 0;  // a fixed natural width; 0: from the caption
    std::string_view script_name;
    std::string_view icon;
    color_t icon_color;  // alpha 0 or below: text_dim
    float icon_size = 14;
    bool movable = false;
    bool renamable = false;
    edit_t* rename = nullptr;  // while set, the tab is a text field over this edit
    float min_width = 0;       // 0: none
    float max_width = 0;       // 0: none
    text_runs_t runs;
};

// ---- The row ---------------------------------------------------------------------------------

// Opens the row and answers the indexes of the tabs to build this frame, in order (valid until
// the row's next doc_tabs_begin). open is the open tab's index or -1; width is the row's width
// sizing; script_name names the arrows ("name/left", "name/right"). Stops with "A row's open tab
// is one of its tabs, or -1" and "Document tab rows cannot nest".
std::span<const int64_t> doc_tabs_begin(ui_t& ui, id_t id, std::span<const id_t> tab_ids, int64_t open,
                                        boxel_sizing_t width, std::string_view script_name);
// Closes the row. Stops with "A row builds every tab its doc_tabs_begin returned".
void doc_tabs_end(ui_t& ui);

// ---- A tab -----------------------------------------------------------------------------------

// One tab, inside a row (for the index it returned next) or alone. Stops with "A renamable
// document tab needs its row (doc_tabs_begin)", "A row builds only the tabs its doc_tabs_begin
// returned", "A row's tab is built under the id its doc_tabs_begin was given for it" and "A row's
// open tab is the one its doc_tabs_begin was given".
void doc_tab(ui_t& ui, id_t id, const doc_tab_decl_t& decl);
// The width of the tab's shortest caption plus its chrome, UI units; extra is an icon's size.
float doc_tab_min_width(font_t* font, std::string_view title, float extra, text_runs_t runs);
// The widths a tab with these arguments takes, pixels.
doc_tab_measure_t p_doc_tab_measure(const doc_tab_decl_t& decl);
// Opens the tab's box (w growing to full, padding and gap in UI units) and its widget of kind "doc
// tab" with its control; the caller closes it with boxel_box_end.
void doc_tab_box_begin(ui_t& ui, id_t id, const doc_tab_decl_t& decl, float w, float full, boxel_padding_t padding,
                       float gap, uint64_t flags, doc_tabs_memory_t* row, bool draggable);
// A box of the kind lying exactly over the open tab's box (the underline, the divider).
void doc_tab_float_part(ui_t& ui, const widget_kind_t& kind, id_t id, const widget_config_t& config);
// The laid width of a tab with that measure for a target slot width, pixels.
float p_doc_tab_width(const doc_tab_measure_t& m, float target);

// ---- Row steps (document_tabs.cpp) -----------------------------------------------------------

void doc_tabs_follow(doc_tabs_memory_t& m, std::span<const id_t> tab_ids);
void doc_tabs_measure(doc_tabs_memory_t& m);
void doc_tabs_wanted(ui_t& ui, doc_tabs_memory_t& m, bool overflow);
bool p_doc_tabs_kept(const ui_t& ui, id_t tab, bool renaming);
// An arrow click: moves the strip by one tab to the left (-1) or right (+1).
void doc_tabs_step(doc_tabs_memory_t& m, int64_t direction);
// The strip's visible width.
float p_doc_tabs_view(const scroll_t& scroll);
void doc_tabs_gap(ui_t& ui, doc_tabs_memory_t& m, int64_t index, id_t gap_id);
bool p_doc_tab_hover(const ui_t& ui, id_t tab, bool enabled, id_t layer);

// ---- Dragging and renaming (document_tabs_drag.cpp) ------------------------------------------

void doc_tabs_drag_clear(doc_tabs_memory_t& m);
// The landing place for a point: drop_index and drop_marker, or -1 when the tab would not move.
void doc_tabs_target(ui_t& ui, doc_tabs_memory_t& m, float x, float y);
void doc_tabs_drag_input(ui_t& ui, widget_record_t& record, doc_tabs_memory_t& m);
void doc_tabs_drag_layout_end(ui_t& ui, widget_record_t& record, doc_tabs_memory_t& m);
void doc_tab_rename_field(ui_t& ui, id_t id, int64_t index, const doc_tab_decl_t& decl, float w, float full,
                          doc_tabs_memory_t* row);
void doc_tabs_rename_left(ui_t& ui, doc_tabs_memory_t& m);
bool p_doc_tabs_holds_input(ui_t& ui, widget_record_t& record);
bool doc_tabs_event(ui_t& ui, widget_record_t& record, const platform_event_t& event, double time);
// Whether the row's widget belongs to the top layer.
bool p_doc_tabs_live(const ui_t& ui, const widget_record_t& record);

// ---- The kinds' slots ------------------------------------------------------------------------

void doc_tabs_input_begin(ui_t& ui, widget_record_t& record);
void doc_tabs_input_end(ui_t& ui, widget_record_t& record);
void doc_tabs_layout_end(ui_t& ui, widget_record_t& record);
bool doc_tabs_place(ui_t& ui, widget_record_t& record, std::vector<boxel_box_t>& declared);
bool doc_tab_mouse(ui_t& ui, const control_t& control, const mouse_event_t& event);
void draw_doc_tab(ui_t& ui, widget_record_t& record, rect_t rect);
void doc_tab_text(ui_t& ui, widget_record_t& label, rect_t rect);
void doc_tab_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_doc_tab_underline(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_doc_tab_divider(ui_t& ui, widget_record_t& record, rect_t rect);
void doc_tab_divider_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
void draw_doc_tabs_overlay(ui_t& ui, widget_record_t& record, rect_t rect);
void doc_tabs_overlay_fill_seen(ui_t& ui, widget_record_t& record, rect_t rect);
bool doc_tabs_overlay_frame_key(const widget_record_t& record, key_bytes_t& key);

extern const widget_kind_t DOC_TABS_KIND;
extern const widget_kind_t DOC_TABS_OVERLAY_KIND;
extern const widget_kind_t DOC_TAB_KIND;
extern const widget_kind_t DOC_TAB_DIVIDER_KIND;
extern const widget_kind_t DOC_TAB_UNDERLINE_KIND;

}  // namespace vuzar
