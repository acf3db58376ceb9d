// One schema tab's diagram: its kept table places, the view, the geometry built from the schema
// and the state of pointer gestures; the table of these states by tab id; the one writer of
// places; and the diagram's lines in the workspace file (session.cfg).
//
// The states belong to the UI thread. A state is made by the first diagram_state call for a tab
// (the workspace load or the schema tab's first frame) and lives until forget_diagram.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "panes/diagram/records.h"
#include "vuzar/draw/rect.h"

namespace vornel {

struct tab_t;

// One kept place, found by (name, dropped).
struct table_position_t {
    std::string name;
    bool dropped = false;  // the place of a removed table's struck-out box
    float x = 0;           // top-left corner, diagram units
    float y = 0;
    bool auto_placed = false;     // chosen by automatic placement, not fixed yet
    std::string links_signature;  // at automatic placement; else empty
    float width = 0;              // the box size at the end of the last placement; not saved
    float height = 0;
};

// A table as it was at the last placement.
struct seen_table_t {
    std::string name;
    std::string original;  // its name before its recorded rename, else the name itself
};

// Window points: area.x + pan_x + X * s, area.y + pan_y + Y * s for diagram point (X, Y), with
// s = ui_scale() * zoom.
struct diagram_state_t {
    std::string tab_id;
    std::vector<table_position_t> positions;  // in order of first creation; saved in that order
    std::vector<seen_table_t> previous_tables;
    int64_t positions_version = 0;  // counts every change of positions; never goes back
    float zoom = 1;                 // within 0.25..2.5
    float pan_x = 0;                // window pixels from the canvas corner to diagram (0, 0)
    float pan_y = 0;
    bool fitted = false;  // fitted or restored; only a fitted view is saved
    bool fit_pending = false;
    bool arrange_pending = false;
    std::string reveal_table;  // a table to bring into view at the next geometry update
    std::string new_table;     // a table just made at (new_table_x, new_table_y)
    float new_table_x = 0;
    float new_table_y = 0;
    vuzar::rect_t area;                  // the canvas rect of the last completed build
    std::vector<diagram_box_t> boxes;    // the edited schema's tables in order, then removed ones
    std::vector<diagram_arrow_t> edges;  // the foreign-key arrows
    diagram_rect_t extent;               // union of the box rects, diagram units
    std::vector<shared_arrow_segment_t> bundles;
    int64_t geometry_version = -1;         // schema version the boxes were measured from
    int64_t geometry_saved_version = -1;   // saved-schema version at that measurement
    int64_t drawn_positions_version = -1;  // positions_version at the last arrow placement
    std::vector<searched_route_t> searched_routes;
    routed_diagram_t routed;  // the last whole routing, which the steps of a drag start from
    float drawn_scale = 0;    // ui scale at the last measurement
    bool drawn_implicit = false;
    bool drawn_indexes = false;
    int64_t hovered_box = -1;
    int64_t hovered_arrow = -1;
    std::string drag_name;  // the table whose box is being dragged; empty when none
    bool drag_dropped = false;
    bool drag_moved = false;
    bool drag_free = false;  // this drag does not snap to the grid
    float drag_mouse_x = 0;  // the mouse at the press, window pixels
    float drag_mouse_y = 0;
    float drag_start_x = 0;  // the box's place at the press, diagram units
    float drag_start_y = 0;
    bool panning = false;
    float last_mouse_x = 0;
    float last_mouse_y = 0;
    // How many measurements and placements ran: the canvas's frame key changes with them.
    int64_t measurements = 0;
    int64_t placements = 0;
};

// The tab's state, made with the defaults on first use. The reference stays valid until
// forget_diagram of that tab.
diagram_state_t& diagram_state(std::string_view tab_id);
diagram_state_t& diagram_state(const tab_t& tab);
// The tab's state or null; never makes one.
diagram_state_t* find_diagram_state(std::string_view tab_id);
// Frees the tab's state; nothing for a tab without one.
void forget_diagram_state(std::string_view tab_id);
int64_t diagram_state_count();

// Empties the boxes and what they own, keeping the array's storage.
void clear_diagram_boxes(diagram_state_t& state);
// Empties the arrows and the shared segments, keeping their storage.
void clear_diagram_arrows(diagram_state_t& state);

// The one writer of places: finds or appends the (name, dropped) entry, sets it, and counts
// positions_version up by one whether or not anything changed.
void set_table_position(diagram_state_t& state, std::string_view name, float x, float y, bool auto_placed,
                        std::string_view links_signature, bool dropped);

// ---- session.cfg ---------------------------------------------------------------------------

// Appends the state's "box", "dropped_box" and "view" lines; the pans are written divided by the
// UI scale u so a restored view keeps its place under another scale.
void save_diagram_lines(std::string& builder, const diagram_state_t& state, float u);
// Reads one "box", "dropped_box" or "view" line (key and value trimmed) with the blobs after it,
// which start at `position` in the whole file text; moves position past them. False when a blob's
// count does not match the text (the file is damaged); bad numbers only skip the line.
bool load_diagram_line(diagram_state_t& state, std::string_view key, std::string_view value, std::string_view text,
                       size_t& position, float u);

// The workspace's seams, with the current UI scale: a tab without a state gets no lines.
void save_diagram(std::string& builder, const tab_t& tab);
bool load_diagram(tab_t& tab, std::string_view key, std::string_view value, std::string_view text, size_t& position);

}  // namespace vornel
