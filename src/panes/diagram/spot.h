// Where a table that has no place yet goes on a diagram that already has placed tables: next to
// the tables it links to, clear of the other boxes. Table placement calls it for up to eight new
// tables at a time, for an automatically placed table whose links changed, and for the box of a
// removed table without a kept spot. UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"

namespace vornel {

// A top-left corner (diagram units) for box j. placed and rects hold one entry per box (box j
// itself is never placed); links are the diagram's links between boxes; centre is the diagram
// point in the middle of the view; snap puts the result on the 30 grid (else on the 10 grid).
diagram_point_t choose_table_position(const diagram_state_t& state, int64_t j, std::span<const bool> placed,
                                      std::span<const diagram_rect_t> rects, std::span<const table_link_t> links,
                                      vuzar::rect_t area, diagram_point_t centre, bool snap);

}  // namespace vornel
