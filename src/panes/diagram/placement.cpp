// Boxes and arrows on the diagram: boxes at their kept places, one arrow per reference routed
// around them, the pieces arrows share, and the arrows' extents.
#include "panes/diagram/placement.h"

#include "panes/diagram/arrows.h"
#include "panes/diagram/geometry.h"
#include "panes/diagram_routes/route_arrows.h"

namespace vornel {

namespace {

// Up to this many arrows each step of a drag routes the arrows the dragged table touches (the
// others keep their routes from the placement before the drag); above, it sketches them all.
constexpr size_t LARGEST_ROUTED_DRAG = 1000;
// The grid search's work per placement; what it leaves waiting is resumed on later frames.
constexpr int64_t ROUTE_SEARCH_BUDGET = 500000;

int64_t routings = 0;

}  // namespace

void place_diagram(diagram_state_t& state, const zevod::schema_t& schema, const zevod::schema_t& saved, bool resume) {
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
    // The arrows follow the switch the boxes were measured with, so rows and arrows agree.
    build_diagram_arrows(schema, &saved, state.boxes, state.edges, state.drawn_implicit);
    state.extent = p_diagram_bounds(state, 0).rect;

    std::vector<uint8_t> dragged;
    if (!state.drag_name.empty() && state.drag_moved) {
        if (state.edges.size() > LARGEST_ROUTED_DRAG) {
            // Too many arrows to route on every step of a drag: sketches until the drop, and the
            // cached searches no longer describe where the boxes are.
            route_dragged_arrows(state);
            state.searched_routes.clear();
            measure_arrow_extents(state);
            return;
        }
        dragged.assign(state.boxes.size(), 0);
        for (size_t b = 0; b < state.boxes.size(); b++)
            if (state.boxes[b].name == state.drag_name && (state.boxes[b].table_index < 0) == state.drag_dropped)
                dragged[b] = 1;
    }

    route_arrows(state.boxes, state.edges, dragged, &state.searched_routes, resume, ROUTE_SEARCH_BUDGET, &state.routed);
    routings++;

    // Removed arrows are dashed: drawn into a bundle they would look solid.
    std::vector<const diagram_arrow_t*> shared;
    shared.reserve(state.edges.size());
    for (const diagram_arrow_t& a : state.edges)
        if (!a.removed) shared.push_back(&a);
    find_shared_arrow_segments(shared, state.bundles);
    measure_arrow_extents(state);
}

int64_t p_diagram_routings() {
    return routings;
}

}  // namespace vornel
