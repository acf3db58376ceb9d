// Giving tables their places and putting boxes and arrows on the diagram: the two steps of the
// geometry update after measuring. For now boxes stand at their kept places (a table without
// one at the origin) and no arrows are made; automatic placement, arranging and arrows fill
// these in. UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vornel {

// After every measuring and on an arrange request: settles the places of the tables, then
// records the tables as they are now, each box's size on its place, and consumes new_table.
void ensure_table_positions(diagram_state_t& state, std::span<const zevod::schema_table_t> tables,
                            std::span<const zevod::schema_rename_t> renames, vuzar::rect_t area, bool style_unchanged);

// Puts every box at its kept place and sets the diagram's extent (the arrows are rebuilt here).
// resume: only finish route searches that waited.
void place_diagram(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved, bool resume);

// The top-most arrow within tolerance of a diagram point, or -1.
int64_t diagram_arrow_at(const diagram_state_t& state, float x, float y, float tolerance);

}  // namespace vornel
