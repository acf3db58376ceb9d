// Arranging tables: the layout's input made from the diagram (sizes and links in name order),
// its result mapped back to the boxes and put on the canvas.
#include "panes/diagram/arrange.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/arena.h"

namespace vornel {

namespace {

struct name_item_t {
    std::string_view name;
    int64_t box = 0;
};

bool link_before(const table_link_t& a, const table_link_t& b) {
    if (a.from_table != b.from_table) return a.from_table < b.from_table;
    if (a.from_row_y != b.from_row_y) return a.from_row_y < b.from_row_y;
    if (a.to_table != b.to_table) return a.to_table < b.to_table;
    return a.to_row_y < b.to_row_y;
}

}  // namespace

int64_t p_layout_aspect(vuzar::rect_t area) {
    if (area.w <= 0 || area.h <= 0) return 150;
    return int64_t(std::floor(std::clamp(double(area.w) / double(area.h), 0.8, 2.5) * 100 + 0.5));
}

std::span<box_place_t> layout_tables(const diagram_state_t& state, const zevod::schema_t& schema,
                                     std::span<const int64_t> boxes, vuzar::rect_t area, bool implicit) {
    const int64_t n = int64_t(boxes.size());
    view_t<box_place_t> result = new_array<box_place_t>(n);
    base::arena_scope_t scope(base::frame_arena());

    view_t<name_item_t> items = new_array<name_item_t>(n);
    for (int64_t i = 0; i < n; i++) items[i] = {state.boxes.at(size_t(boxes[size_t(i)])).name, boxes[size_t(i)]};
    stable_sort(items, [](const name_item_t& a, const name_item_t& b) { return name_before(a.name, b.name); });

    view_t<int64_t> slots = new_array<int64_t>(int64_t(state.boxes.size()));
    for (int64_t& s : slots) s = -1;
    view_t<box_size_t> sizes = new_array<box_size_t>(n);
    for (int64_t i = 0; i < n; i++) {
        const diagram_box_t& box = state.boxes[size_t(items[i].box)];
        slots[items[i].box] = i;
        sizes[i] = {diagram_round(box.width), diagram_round(box.height)};
    }

    std::span<const table_link_t> all = table_links(schema, state.boxes, implicit);
    view_t<table_link_t> links = new_array<table_link_t>(int64_t(all.size()));
    int64_t kept = 0;
    for (const table_link_t& link : all) {
        const int64_t from = slots[link.from_table], to = slots[link.to_table];
        if (from < 0 || to < 0) continue;
        links[kept++] = {from, to, link.from_row_y, link.to_row_y};
    }
    links = links.part(0, kept);
    stable_sort(links, link_before);

    view_t<box_place_t> places = layout_boxes(sizes, links, p_layout_aspect(area));
    for (int64_t i = 0; i < n; i++) result[i] = places[slots[boxes[size_t(i)]]];
    return result;
}

void arrange_all_tables(diagram_state_t& state, const zevod::schema_t& schema, vuzar::rect_t area,
                        const placement_inputs_t& inputs) {
    base::arena_scope_t scope(base::frame_arena());

    // The anchor: the smallest x and y of the tables' live places.
    std::optional<diagram_point_t> anchor;
    for (const zevod::schema_table_t& table : schema.tables)
        for (const table_position_t& p : state.positions) {
            if (p.dropped || p.name != table.name) continue;
            anchor = anchor ? diagram_point_t{std::min(anchor->x, p.x), std::min(anchor->y, p.y)}
                            : diagram_point_t{p.x, p.y};
            break;
        }

    const int64_t n = int64_t(state.boxes.size());
    view_t<int64_t> all = new_array<int64_t>(n);
    for (int64_t i = 0; i < n; i++) all[i] = i;
    std::span<box_place_t> places = layout_tables(state, schema, all, area, inputs.implicit);

    diagram_point_t origin;
    if (anchor) {
        origin = *anchor;
    } else {
        float ex = 0, ey = 0;
        for (int64_t i = 0; i < n; i++) {
            ex = std::max(ex, float(places[size_t(i)].x) + state.boxes[size_t(i)].width);
            ey = std::max(ey, float(places[size_t(i)].y) + state.boxes[size_t(i)].height);
        }
        const diagram_point_t c = p_view_centre(state, area, inputs.u);
        origin = {c.x - ex / 2, c.y - ey / 2};
    }
    const int64_t ox = diagram_round(origin.x / 30) * 30, oy = diagram_round(origin.y / 30) * 30;
    for (int64_t i = 0; i < n; i++) {
        const diagram_box_t& box = state.boxes[size_t(i)];
        set_table_position(state, box.name, float(places[size_t(i)].x + ox), float(places[size_t(i)].y + oy), false, {},
                           box.table_index < 0);
    }
}

}  // namespace vornel
