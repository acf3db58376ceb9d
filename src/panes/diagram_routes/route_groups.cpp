// Route groups, for now one group for the whole diagram; see route_groups.h.
#include "panes/diagram_routes/route_groups.h"

namespace vornel {

route_groups_t route_groups(view_t<const box_rect_t> boxes, view_t<const arrow_route_t> routes,
                            view_t<const int64_t> place_order) {
    (void)place_order;
    route_groups_t out;
    out.group_of_box = new_array<int64_t>(boxes.count);
    out.count = routes.empty() ? 0 : 1;
    for (int64_t& g : out.group_of_box) g = routes.empty() ? -1 : 0;
    return out;
}

void route_group(view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes, view_t<const int64_t> group_routes,
                 view_t<const int64_t> group_boxes, view_t<int64_t> box_column, view_t<int64_t> owner_of_key,
                 view_t<int64_t> side_counts, arena_list_t<int64_t>& unrouted) {
    (void)boxes, (void)routes, (void)group_boxes, (void)box_column, (void)owner_of_key, (void)side_counts;
    for (int64_t r : group_routes) unrouted.push(r);
}

}  // namespace vornel
