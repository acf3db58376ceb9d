// Putting boxes and arrows on the diagram: the last step of the geometry update after measuring
// (the tables' places are settled before, in positions.h): boxes at their places, arrows built
// (arrows.h) and routed (diagram_routes). UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vornel {

// Puts every box at its kept place, sets the diagram's extent, and rebuilds and routes the arrows
// and their shared pieces. resume: only finish route searches that waited (the cache keeps the
// rest).
void place_diagram(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved, bool resume);

// The top-most arrow within tolerance of a diagram point, or -1: the last drawn wins, and the
// folds of a key over several columns count (defined with the arrows, arrows.cpp).
int64_t diagram_arrow_at(const diagram_state_t& state, float x, float y, float tolerance);

// How many times placement has routed arrows in this process (a drag in a very large diagram
// sketches instead): for the tests.
int64_t p_diagram_routings();

}  // namespace vornel
