// Where each table stands on the diagram: kept places that survive renames, drops and growth.
// UI thread only.
#pragma once

#include <span>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vornel {

// After every measuring and on an arrange request: settles the places of the tables, then
// records the tables as they are now, each box's size on its place, and consumes new_table.
void ensure_table_positions(diagram_state_t& state, std::span<const zevod::schema_table_t> tables,
                            std::span<const zevod::schema_rename_t> renames, vuzar::rect_t area, bool style_unchanged);

// The rect enclosing all rects: smallest x and y, largest right and bottom edge. Without rects its
// x and y are the largest float and its width and height negative infinity.
diagram_rect_t p_table_bounds(std::span<const diagram_rect_t> rects);

}  // namespace vornel
