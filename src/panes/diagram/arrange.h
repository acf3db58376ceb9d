// Arranging tables with the layered layout: the whole diagram (the arrange command, or a diagram
// shown without any kept place) or a block of many new tables. The layout sees the boxes in the
// byte order of their names, so the result does not depend on the schema's table order.
// UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram/positions.h"
#include "panes/diagram/state.h"
#include "panes/diagram_layout/driver.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vornel {

// Gives every box a new place: the layout's origin goes to the smallest x and y that the tables'
// live places had (on the 30 grid), else the layout is centred in the view. Removed tables' boxes
// get dropped places; every place loses its automatic flag and signature.
void arrange_all_tables(diagram_state_t& state, const zevod::schema_t& schema, vuzar::rect_t area,
                        const placement_inputs_t& inputs);

// Lays the given boxes out among themselves: one place per given box index, in the given order,
// relative to the layout's own origin (all 0 or more). The result lives in the frame's arena.
std::span<box_place_t> layout_tables(const diagram_state_t& state, const zevod::schema_t& schema,
                                     std::span<const int64_t> boxes, vuzar::rect_t area, bool implicit);

// The window's width to height in percent as the layout takes it: 80 to 250, or 150 for an area
// not laid out yet.
int64_t p_layout_aspect(vuzar::rect_t area);

}  // namespace vornel
