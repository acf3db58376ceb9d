// The diagram's arrows: one record per reference between two tables (foreign keys, implicit
// "XId" references with that switch on, and references the edit dropped), from the referencing
// rows to the referenced rows; the cheap four-point paths used while a box of a very large
// diagram is dragged; the arrows' extents; the folds that join the rows of a key over several
// columns to its arrow; and the hit test that finds the arrow under the mouse.
//
// place_diagram (placement.h) builds and routes the arrows; table placement asks which tables
// link; the drawing reads the records. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "panes/diagram/state.h"
#include "zevod/schema.h"

namespace vornel {

// Appends the arrows of boxes: the current references of the schema and, when saved is given,
// the saved schema's references that the edit dropped or changed. implicit: "XId" columns point
// at table X's "Id" column. A reference whose target table has no box makes no arrow.
void build_diagram_arrows(const zevod::schema_t& schema, const zevod::schema_t* saved,
                          std::span<const diagram_box_t> boxes, std::vector<diagram_arrow_t>& arrows, bool implicit);

// For each column index, the box's row showing it: matched by column_index, or by saved_index
// when saved is set. No such row gives 0; a box without rows gives the column index itself
// (at least 0).
std::vector<int64_t> rows_at(const diagram_box_t& box, std::span<const int64_t> columns, bool saved);
int64_t row_at(const diagram_box_t& box, int64_t column, bool saved);

// Appends one arrow from the rows of one box to the rows of another, in its hue: a removed
// arrow takes the target row's own hue, a current one the hue of the key its source row points at.
void add(std::vector<diagram_arrow_t>& arrows, std::span<const diagram_box_t> boxes, int64_t from_box,
         std::span<const int64_t> from_rows, int64_t to_box, std::span<const int64_t> to_rows, bool removed);

// Where, below a box's top, an arrow meets a non-empty list of rows: midway between the outer
// rows, moved up onto a row boundary when that midpoint is the middle of a row not in the list.
float p_rows_middle(std::span<const int64_t> rows);

// Four-point paths for every arrow, side to side through the middle (a self reference loops
// 24 units out of its box's right side): what a drag in a very large diagram shows.
void route_dragged_arrows(diagram_state_t& state);

// Every arrow with points: extent = bounds of its points, its y range widened to the middles of
// all its source and target rows. An arrow without points keeps its extent.
void measure_arrow_extents(diagram_state_t& state);

// The short paths joining each row of a key over several columns to its arrow, at the source end
// (0) or the target end (1): the point where they meet the main path, and per row a path from
// the row to that point (reversed at the target end, so that it runs into the row).
struct arrow_fold_t {
    diagram_point_t point;
    std::vector<std::vector<diagram_point_t>> paths;
};
arrow_fold_t arrow_fold(const diagram_arrow_t& arrow, std::span<const diagram_box_t> boxes, int end);

// Whether (x, y) lies within tolerance of a polyline of axis-parallel segments; false for fewer
// than two points.
bool near(std::span<const diagram_point_t> polyline, float x, float y, float tolerance);

// diagram_arrow_at (declared in placement.h) is defined with these.

}  // namespace vornel
