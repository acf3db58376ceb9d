// Places of tables and boxes on the diagram. Only the bookkeeping that every later step relies on
// runs yet: automatic placement, arranging and arrows come with the layout and routing.
#include "panes/diagram/placement.h"

#include "app/schema_tab.h"
#include "panes/diagram/geometry.h"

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
