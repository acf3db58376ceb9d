// Where each table stands on the diagram: kept places that survive renames, drops and growth,
// places found for new tables, and the links between tables that automatic placement and the
// layout read. UI thread only.
//
// Working arrays (placed flags, rects, links, signatures) live in the frame's arena: valid until
// the caller sets the arena back or the frame ends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vornel {

// What placement reads of the UI: the UI scale (display scale times UI zoom) and the settings
// switches "snap" and "implicit".
struct placement_inputs_t {
    float u = 1;
    bool snap = true;
    bool implicit = false;
};

// After every measuring and on an arrange request: keeps the places the tables have, carries
// them over renames and removals, moves grown boxes clear, places tables without a place, then
// records the tables as they are now and each box's size on its place, and consumes new_table.
// style_unchanged: the boxes were measured at the same scale and switches as the last time, so
// a box that grew grew with its table.
void ensure_table_positions(diagram_state_t& state, const zevod::schema_t& schema,
                            std::span<const zevod::schema_rename_t> renames, vuzar::rect_t area, bool style_unchanged,
                            const placement_inputs_t& inputs);

// The live place filed under name, when name is no table of the schema (the place of a table
// that is gone); else null.
table_position_t* gone_spot(diagram_state_t& state, std::span<const zevod::schema_table_t> tables,
                            std::string_view name);

// One flag and one rect per box: the boxes that have a place (other than skip; -1 for none) and
// where they stand at their current size.
struct placed_boxes_t {
    std::span<bool> placed;
    std::span<diagram_rect_t> rects;
};
placed_boxes_t placed_boxes(const diagram_state_t& state, int64_t skip);

// A spot for a box of w x h put at (x, y), clear of the placed boxes: unchanged when it overlaps
// no box that the old size (old_w x old_h, 0 x 0 for a new box) did not overlap already; else
// the nearest point of the 30 grid that keeps 60 across and 40 up and down from every placed
// box, or right of everything when the search's budget runs out first.
struct cleared_spot_t {
    float x = 0;
    float y = 0;
    bool moved = false;
};
inline constexpr int64_t CLEAR_SPOT_BUDGET = 3000000;
cleared_spot_t clear_spot(std::span<const bool> placed, std::span<const diagram_rect_t> rects, float x, float y,
                          float w, float h, float old_w, float old_h, int64_t budget = CLEAR_SPOT_BUDGET);

// One link per arrow between two different boxes of the schema's current references, in arrow
// order, with the y of its ends inside their boxes.
std::span<table_link_t> table_links(const zevod::schema_t& schema, std::span<const diagram_box_t> boxes, bool implicit);

// The references of table t as one text: ">target.column" for each it makes and
// "<source.column" for each made to it, sorted byte by byte and joined with ",".
std::string_view table_links_signature(const zevod::schema_t& schema, int64_t t, bool implicit);

// The rects of the placed boxes, in box order, in the frame's arena.
std::span<const diagram_rect_t> p_placed_rects(std::span<const bool> placed, std::span<const diagram_rect_t> rects);

// The rect enclosing all rects: smallest x and y, largest right and bottom edge. Without rects its
// x and y are the largest float and its width and height negative infinity.
diagram_rect_t p_table_bounds(std::span<const diagram_rect_t> rects);

// The diagram point at the middle of the view.
diagram_point_t p_view_centre(const diagram_state_t& state, vuzar::rect_t area, float u);

}  // namespace vornel
