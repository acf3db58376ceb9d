// Places of tables on the diagram. Only the bookkeeping that every later step relies on runs
// yet: automatic placement and arranging come with the layout.
#include "panes/diagram/positions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/schema_tab.h"

namespace vornel {

void ensure_table_positions(diagram_state_t& state, std::span<const zevod::schema_table_t> tables,
                            std::span<const zevod::schema_rename_t> renames, vuzar::rect_t, bool) {
    // No arrangement exists yet: the request is consumed so that it does not rerun every frame.
    state.arrange_pending = false;
    state.previous_tables.clear();
    for (const zevod::schema_table_t& table : tables)
        state.previous_tables.push_back({table.name, p_original_table_name(renames, table.name)});
    for (const diagram_box_t& box : state.boxes) {
        bool dropped = box.table_index < 0;
        for (table_position_t& p : state.positions) {
            if (p.dropped != dropped || p.name != box.name) continue;
            p.width = box.width;
            p.height = box.height;
            break;
        }
    }
    state.new_table.clear();
}

diagram_rect_t p_table_bounds(std::span<const diagram_rect_t> rects) {
    float left = FLT_MAX, top = FLT_MAX, right = -INFINITY, bottom = -INFINITY;
    for (const diagram_rect_t& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.w);
        bottom = std::max(bottom, r.y + r.h);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace vornel
