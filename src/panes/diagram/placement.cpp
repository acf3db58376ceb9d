// Boxes and arrows on the diagram. Boxes stand at their kept places; arrows come with the
// routing.
#include "panes/diagram/placement.h"

#include "panes/diagram/geometry.h"

namespace vornel {

void place_diagram(diagram_state_t& state, const zevod::schema_t&, const zevod::schema_t&, bool) {
    clear_diagram_arrows(state);
    for (diagram_box_t& box : state.boxes) {
        bool dropped = box.table_index < 0;
        for (const table_position_t& p : state.positions) {
            if (p.dropped != dropped || p.name != box.name) continue;
            box.x = p.x;
            box.y = p.y;
            break;
        }
    }
    state.extent = p_diagram_bounds(state, 0).rect;
}

int64_t diagram_arrow_at(const diagram_state_t&, float, float, float) {
    return -1;  // no arrows are made yet
}

}  // namespace vornel
