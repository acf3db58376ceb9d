// Choosing a spot for a new table. For now only the two places that need no search: centred in
// the view on an empty diagram, else right of everything placed, top-aligned.
#include "panes/diagram/spot.h"

#include "base/arena.h"
#include "panes/diagram/positions.h"

namespace vornel {

diagram_point_t choose_table_position(const diagram_state_t& state, int64_t j, std::span<const bool> placed,
                                      std::span<const diagram_rect_t> rects, std::span<const table_link_t>,
                                      vuzar::rect_t, diagram_point_t centre, bool snap) {
    const float g = snap ? 30.0f : 10.0f;
    const diagram_box_t& box = state.boxes.at(size_t(j));
    const float w = box.width, h = box.height;

    base::arena_scope_t scope(base::frame_arena());
    std::span<const diagram_rect_t> placed_rects = p_placed_rects(placed, rects);
    if (placed_rects.empty())
        return {float(diagram_round((centre.x - w / 2) / g)) * g, float(diagram_round((centre.y - h / 2) / g)) * g};
    const diagram_rect_t bounds = p_table_bounds(placed_rects);
    return {float(diagram_round((bounds.x + bounds.w + 120) / g)) * g, float(diagram_round(bounds.y / g)) * g};
}

}  // namespace vornel
