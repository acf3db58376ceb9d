// Putting boxes and arrows on the diagram: the last step of the geometry update after measuring
// (the tables' places are settled before, in positions.h). For now no arrows are made; the
// routing fills them in. UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram/state.h"
#include "vuzar/draw/rect.h"
#include "zevod/schema.h"

namespace vornel {

// Puts every box at its kept place and sets the diagram's extent (the arrows are rebuilt here).
// resume: only finish route searches that waited.
void place_diagram(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved, bool resume);

// The top-most arrow within tolerance of a diagram point, or -1.
int64_t diagram_arrow_at(const diagram_state_t& state, float x, float y, float tolerance);

}  // namespace vornel
