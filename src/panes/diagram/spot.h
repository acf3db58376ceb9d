// Where a table that has no place yet goes on a diagram that already has placed tables: next to
// the tables it links to, lined up with the rows its links join, clear of the other boxes,
// without pushing its links through boxes or across other links, and without stretching the
// diagram away from the window's shape. Table placement calls it for up to eight new tables at a
// time, for an automatically placed table whose links changed, and for the box of a removed
// table without a kept spot. UI thread only.
//
// Candidates are scored with link sketches: a cheap three-piece model of a link's arrow that
// leaves and enters the boxes at their left or right edges. The search looks around each placed
// neighbour in windows that double (reach 1, 2, 4, 8) while no acceptable spot turns up, within a
// budget of 3,000,000 tests; without any, the table goes right of everything placed.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"

namespace vornel {

// A horizontal (y1 = y2) or vertical piece; one with y1 != y2 counts as vertical at x1.
struct diagram_segment_t {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
};

// The three pieces of a link from box a (row at from_row_y) to box b (row at to_row_y), and
// their length.
struct link_sketch_t {
    diagram_segment_t pieces[3];
    float length = 0;
};

link_sketch_t link_sketch(const diagram_rect_t& a, const diagram_rect_t& b, float from_row_y, float to_row_y);

// Whether two pieces cross or run along each other; touching ends do not count.
bool segments_cross(const diagram_segment_t& a, const diagram_segment_t& b);

// Whether a piece passes through the inside of r; running along or touching an edge is not inside.
bool segment_hits_box(const diagram_segment_t& s, const diagram_rect_t& r);

// A spot and how it was found.
struct table_spot_t {
    diagram_point_t at;
    bool fallback = false;  // nothing acceptable within reach: right of everything placed
    int64_t spent = 0;      // budget units used
};

// A top-left corner (diagram units) for box j. placed and rects hold one entry per box (box j
// itself is never placed); links are the diagram's links between boxes; area is the canvas;
// centre is the diagram point in the middle of the view; snap puts candidates on the 30 grid
// (else 20 apart on the 10 grid).
diagram_point_t choose_table_position(const diagram_state_t& state, int64_t j, std::span<const bool> placed,
                                      std::span<const diagram_rect_t> rects, std::span<const table_link_t> links,
                                      vuzar::rect_t area, diagram_point_t centre, bool snap);

// The same, with whether the fallback was used and the budget spent.
table_spot_t choose_table_spot(const diagram_state_t& state, int64_t j, std::span<const bool> placed,
                               std::span<const diagram_rect_t> rects, std::span<const table_link_t> links,
                               vuzar::rect_t area, diagram_point_t centre, bool snap);

}  // namespace vornel
