// Route groups: the boxes tied together by arrows (and the boxes near them) are routed group by
// group, most arrows by planned routes through the lanes between box columns. Planned routing
// is not built yet: until it is, one group holds every box and every arrow goes to the grid
// search (route_group lists them all in unrouted), which routes each of them on its own.
//
// Called by route_arrows (UI thread); working arrays live in base's per-thread arena.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"
#include "panes/diagram_routes/route_types.h"

namespace vornel {

struct route_groups_t {
    view_t<int64_t> group_of_box;  // per box, -1 for none
    int64_t count = 0;
};

// The group of each box. place_order holds every box number sorted by (x, y).
route_groups_t route_groups(view_t<const box_rect_t> boxes, view_t<const arrow_route_t> routes,
                            view_t<const int64_t> place_order);

// Routes the group's routes (indexes in route order) that it can into their points and appends
// the others to unrouted. group_boxes are the group's boxes in place order; box_column,
// owner_of_key and side_counts are the caller's arrays, shared by all groups.
void route_group(view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes, view_t<const int64_t> group_routes,
                 view_t<const int64_t> group_boxes, view_t<int64_t> box_column, view_t<int64_t> owner_of_key,
                 view_t<int64_t> side_counts, arena_list_t<int64_t>& unrouted);

}  // namespace vornel
