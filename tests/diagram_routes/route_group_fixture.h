// Small fixtures for the route group tests: views of vectors, route records, and the started
// state of a group made of every given box.
#pragma once

#include <cstdint>
#include <vector>

#include "panes/diagram_routes/route_arrows.h"
#include "panes/diagram_routes/route_groups.h"

namespace vornel {

struct scope_t {
    base::arena_scope_t scope{base::frame_arena()};
};

template <typename T>
inline view_t<T> view_of(std::vector<T>& v) {
    return {int64_t(v.size()), v.data()};
}

inline arrow_route_t route_between(int64_t from, int64_t to, int64_t from_y = 0, int64_t to_y = 0, int64_t key = 0) {
    arrow_route_t r;
    r.from_box = from;
    r.to_box = to;
    r.from_y = from_y;
    r.to_y = to_y;
    r.target_key = key;
    return r;
}

inline std::vector<int64_t> to_vector(view_t<const int64_t> v) {
    return {v.begin(), v.end()};
}

inline std::vector<int64_t> place_order(std::vector<box_rect_t>& boxes) {
    std::vector<int64_t> all(boxes.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int64_t(i);
    return to_vector(boxes_by_place(view_of(boxes), view_of(all)));
}

// The group state of boxes that all form one group.
struct group_t {
    scope_t scope;
    std::vector<box_rect_t> boxes;
    std::vector<arrow_route_t> routes;
    std::vector<int64_t> box_column, side_counts;
    route_group_state_t state;
    bool start() {
        std::vector<int64_t> order = place_order(boxes);
        box_column.assign(boxes.size(), -1);
        side_counts.assign(2 * boxes.size(), 0);
        return start_group(state, view_of(boxes), view_of(routes), view_of(order), view_of(box_column),
                           view_of(side_counts));
    }
    // Routes numbered in their given order with the given owners, ready for planning.
    void number_routes(std::vector<int64_t> owners, int64_t owner_count) {
        state.route_order = new_array<int64_t>(int64_t(routes.size()));
        for (int64_t k = 0; k < state.route_order.count; ++k) state.route_order[k] = k;
        state.owners = new_array<int64_t>(int64_t(owners.size()));
        for (size_t k = 0; k < owners.size(); ++k) state.owners[int64_t(k)] = owners[k];
        state.owner_count = owner_count;
        state.chosen = new_array<planned_route_t>(int64_t(routes.size()));
    }
};

}  // namespace vornel
