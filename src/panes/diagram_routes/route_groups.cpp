// Route groups, box columns and the routing of one group; see route_groups.h.
#include "panes/diagram_routes/route_groups.h"

#include <algorithm>

#include "panes/diagram_routes/planned_routes.h"
#include "panes/diagram_routes/trunk_lanes.h"

namespace vornel {

namespace {

constexpr int64_t lowest = -9223372036854775807;
constexpr int64_t highest = 9223372036854775807;

struct bounds_t {
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool set = false;
};

// A block of one column, for the band sweep.
struct block_at_t {
    int64_t lo = 0, hi = 0, column = 0;
};

struct band_t {
    int64_t lo = 0, hi = 0, count = 0, min_column = 0, max_column = 0, prev_hi = 0, ext_lo = 0, row_y = 0,
            row_count = 0;
    bool aligned = false;
};

int64_t right_edge(const box_rect_t& b) {
    return b.x + b.w;
}

}  // namespace

int64_t find_root(view_t<int64_t> parents, int64_t i) {
    while (parents[i] != i) {
        parents[i] = parents[parents[i]];
        i = parents[i];
    }
    return i;
}

route_groups_t route_groups(view_t<const box_rect_t> boxes, view_t<const arrow_route_t> routes,
                            view_t<const int64_t> place_order) {
    const int64_t n = boxes.count;
    route_groups_t out;
    out.group_of_box = new_array<int64_t>(n);
    for (int64_t& g : out.group_of_box) g = -1;
    if (routes.empty()) return out;

    base::arena_scope_t scope(base::frame_arena());
    view_t<int64_t> parent = new_array<int64_t>(n);
    for (int64_t i = 0; i < n; ++i) parent[i] = i;
    for (const arrow_route_t& r : routes) {
        const int64_t from = find_root(parent, r.from_box);
        parent[from] = find_root(parent, r.to_box);
    }
    int64_t wmax = 0;
    for (const box_rect_t& b : boxes) wmax = std::max(wmax, b.w);

    view_t<int64_t> listed_in = new_array<int64_t>(n);  // the pass that listed a root, 0 for none
    view_t<bounds_t> bounds = new_array<bounds_t>(n);
    arena_list_t<int64_t> roots;
    const auto place_x = [&](int64_t b) { return boxes[b].x; };
    for (int64_t pass = 1;; ++pass) {
        roots.clear();
        for (const arrow_route_t& r : routes) {
            const int64_t root = find_root(parent, r.from_box);
            if (listed_in[root] == pass) continue;
            listed_in[root] = pass;
            bounds[root] = {};
            roots.push(root);
        }
        for (int64_t b = 0; b < n; ++b) {
            const int64_t root = find_root(parent, b);
            if (listed_in[root] != pass) continue;
            const box_rect_t& r = boxes[b];
            bounds_t& a = bounds[root];
            if (!a.set) {
                a = {r.x, r.y, r.x + r.w, r.y + r.h, true};
            } else {
                a.x1 = std::min(a.x1, r.x), a.y1 = std::min(a.y1, r.y);
                a.x2 = std::max(a.x2, r.x + r.w), a.y2 = std::max(a.y2, r.y + r.h);
            }
        }
        bool joined = false;
        for (int64_t root : roots.view()) {
            const bounds_t a = bounds[root];
            int64_t i = lower_bound_by(place_order, a.x1 - wmax - 99, place_x);
            for (; i < place_order.count && boxes[place_order[i]].x < a.x2 + GROUP_REACH; ++i) {
                const int64_t b = place_order[i];
                const box_rect_t& r = boxes[b];
                if (!(r.x + r.w > a.x1 - GROUP_REACH && r.y < a.y2 + GROUP_REACH && r.y + r.h > a.y1 - GROUP_REACH))
                    continue;
                const int64_t rb = find_root(parent, b);
                const int64_t rr = find_root(parent, root);
                if (rb == rr) continue;
                parent[rb] = rr;
                joined = true;
            }
        }
        if (!joined) break;
    }
    view_t<int64_t> number = new_array<int64_t>(n);
    for (int64_t& g : number) g = -1;
    for (int64_t root : roots.view()) number[root] = out.count++;
    for (int64_t b = 0; b < n; ++b) out.group_of_box[b] = number[find_root(parent, b)];
    return out;
}

int64_t right(view_t<const box_rect_t> boxes, view_t<const int64_t> list, int64_t skip) {
    int64_t m = lowest;
    for (int64_t i = 0; i < list.count; ++i)
        if (i != skip) m = std::max(m, right_edge(boxes[list[i]]));
    return m;
}

box_columns_t box_columns(view_t<const box_rect_t> boxes, view_t<const int64_t> place_order) {
    box_columns_t out;
    // Runs: boxes that one vertical line crosses; x_max is the smallest right edge so far.
    arena_list_t<box_column_t> runs;
    for (int64_t b : place_order) {
        const box_rect_t& r = boxes[b];
        if (runs.count == 0 || r.x >= runs.back().x_max) {
            runs.push({});
            runs.back().x_max = right_edge(r);
        } else {
            runs.back().x_max = std::min(runs.back().x_max, right_edge(r));
        }
        runs.back().boxes.push(b);
    }
    for (const box_column_t& run : runs.view()) {
        view_t<const int64_t> rest = run.boxes.view();
        while (rest.count > 0 && out.columns.count > 0) {
            box_column_t& last = out.columns.back();
            const view_t<const int64_t> column = last.boxes.view();
            const int64_t m = right(boxes, column, -1);
            if (boxes[rest[0]].x - m > 19) break;
            int64_t best = 0;
            for (int64_t i = 1; i < column.count; ++i)
                if (right_edge(boxes[column[i]]) > right_edge(boxes[column[best]])) best = i;
            const int64_t column_excess = column.count >= 2 ? m - right(boxes, column, best) : 0;
            const int64_t run_excess = rest.count >= 2 ? boxes[rest[1]].x - boxes[rest[0]].x : 0;
            const bool column_gives =
                column_excess > run_excess || (column_excess == run_excess && column.count < rest.count);
            if (column_gives) {
                out.strays.push(column[best]);
                for (int64_t i = best; i + 1 < column.count; ++i) last.boxes[i] = last.boxes[i + 1];
                last.boxes.pop();
                if (last.boxes.count == 0) out.columns.pop();
            } else {
                out.strays.push(rest[0]);
                rest = rest.part(1, rest.count - 1);
            }
        }
        if (rest.count == 0) continue;
        out.columns.push({});
        for (int64_t b : rest) out.columns.back().boxes.push(b);
    }
    for (box_column_t& c : out.columns.view()) {
        c.x_min = boxes[c.boxes[0]].x;
        c.x_max = right(boxes, c.boxes.view(), -1);
    }
    return out;
}

bool before(const route_order_t& a, const route_order_t& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.from_x != b.from_x) return a.from_x < b.from_x;
    if (a.from_y != b.from_y) return a.from_y < b.from_y;
    if (a.to_x != b.to_x) return a.to_x < b.to_x;
    if (a.to_y != b.to_y) return a.to_y < b.to_y;
    return name_before(a.from_name, b.from_name);
}

namespace {

// Whether a horizontal segment at v from xl to xr, or a vertical one at u from yt to yb, passes
// through the box's inside. Compared as 32-bit floats.
bool hits(const box_rect_t& box, bool horizontal, float at, float from, float to) {
    const float x = float(box.x), y = float(box.y), w = float(box.w), h = float(box.h);
    if (horizontal) return y < at && at < y + h && to > x && from < x + w;
    return x < at && at < x + w && to > y && from < y + h;
}

bool inside_block(view_t<const height_range_t> blocks, int64_t v) {
    const int64_t i = lower_bound_by(blocks, v, [](const height_range_t& s) { return s.lo; });
    // The last block starting below v is the only one that can hold it.
    return i > 0 && v < blocks[i - 1].hi && blocks[i - 1].lo < v;
}

void set_blocks(route_group_state_t& state, int64_t g) {
    box_column_t& column = state.columns[g];
    const int64_t prev_right = g > 0 ? state.columns[g - 1].x_max : lowest;
    const int64_t next_left = g + 1 < state.columns.count ? state.columns[g + 1].x_min : highest;
    arena_list_t<height_range_t> intervals;
    for (int64_t b : column.boxes.view()) intervals.push({state.boxes[b].y, state.boxes[b].y + state.boxes[b].h});
    for (int64_t b : state.strays.view()) {
        const box_rect_t& r = state.boxes[b];
        if (r.x < next_left && prev_right < r.x + r.w) intervals.push({r.y, r.y + r.h});
    }
    stable_sort(intervals.view(), [](const height_range_t& a, const height_range_t& b) { return a.lo < b.lo; });
    for (const height_range_t& s : intervals.view()) {
        if (column.blocks.count > 0 && s.lo - 10 <= column.blocks.back().hi)
            column.blocks.back().hi = std::max(column.blocks.back().hi, s.hi + 10);
        else
            column.blocks.push({s.lo - 10, s.hi + 10});
    }
}

// The group's bands: a sweep over every column's blocks by height that merges the blocks into
// horizontal bands, noting how many columns each band spans and whether three blocks in it start
// at one height (boxes standing in a row).
void find_bands(route_group_state_t& state) {
    const int64_t c_count = state.columns.count;
    arena_list_t<block_at_t> triples;
    for (int64_t g = 0; g < c_count; ++g)
        for (const height_range_t& s : state.columns[g].blocks.view()) triples.push({s.lo, s.hi, g});
    stable_sort(triples.view(), [](const block_at_t& a, const block_at_t& b) { return a.lo < b.lo; });
    constexpr int64_t far = int64_t(1) << 60;
    arena_list_t<band_t> bands;
    view_t<int64_t> column_band = new_array<int64_t>(c_count);
    for (int64_t& b : column_band) b = -1;
    const int64_t t_count = triples.count;
    for (int64_t k = 0; k < t_count; ++k) {
        const block_at_t t = triples[k];
        const int64_t next_lo = k + 1 < t_count ? triples[k + 1].lo : far;
        int64_t start = lowest;  // where a new band starts, lowest for none
        if (bands.count == 0) {
            start = t.lo;
        } else {
            band_t& last = bands.back();
            if (k + 2 < t_count && next_lo >= t.hi && last.hi <= t.lo && next_lo - last.hi >= 60 &&
                last.hi - last.prev_hi < 60 && triples[k + 2].lo - next_lo < 60)
                continue;
            if (t.lo - last.hi >= 60) {
                start = t.lo;
            } else if (t.lo - last.prev_hi >= 60 && last.ext_lo < last.prev_hi) {
                last.hi = last.prev_hi;
                start = t.lo;
            } else if (next_lo < t.hi && next_lo - last.hi >= 60) {
                start = next_lo;
            } else if (t.hi <= last.hi) {
                last.prev_hi = std::max(last.prev_hi, t.hi);
            } else {
                last.prev_hi = last.hi;
                last.hi = t.hi;
                last.ext_lo = t.lo;
            }
        }
        if (start != lowest) {
            band_t b;
            b.lo = start, b.hi = t.hi, b.min_column = b.max_column = t.column, b.prev_hi = -far;
            b.ext_lo = b.row_y = t.lo;
            bands.push(b);
        }
        band_t& last = bands.back();
        if (column_band[t.column] != bands.count - 1) {
            column_band[t.column] = bands.count - 1;
            last.count += 1;
            last.min_column = std::min(last.min_column, t.column);
            last.max_column = std::max(last.max_column, t.column);
        }
        if (t.lo != last.row_y) {
            last.row_y = t.lo;
            last.row_count = 1;
        } else {
            last.row_count += 1;
            if (last.row_count >= 3) last.aligned = true;
        }
    }
    const int64_t t = std::max<int64_t>(c_count - 1, 3);
    int64_t full = 0, side = 0;
    for (const band_t& b : bands.view()) {
        state.bands.push({b.lo, b.hi});
        if (!b.aligned) continue;
        if (b.count >= t)
            full += 1;
        else if (b.max_column - b.min_column + 1 == b.count && (b.min_column < 2 || b.max_column >= c_count - 2))
            side += 1;
    }
    state.use_streets = full >= 2 || (full == 1 && side >= 1);
}

int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

bool touches(const route_group_state_t& state, view_t<const route_point_t> points) {
    for (int64_t k = 1; k < points.count; ++k) {
        const route_point_t p = points[k - 1], q = points[k];
        const bool horizontal = p.y == q.y;
        const int64_t at = horizontal ? p.y : p.x;
        const int64_t from = horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y);
        const int64_t to = horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y);
        const float fat = float(at), ffrom = float(from), fto = float(to);
        const float xl = horizontal ? ffrom : fat, xr = horizontal ? fto : fat;
        for (int64_t b : state.strays.view())
            if (hits(state.boxes[b], horizontal, fat, ffrom, fto)) return true;
        // Every box inside the reach is the group's, so boxes outside the group only matter to a
        // segment that leaves it: a route around all blocked columns steps out past every other
        // arrow's line there, and a row of such lines can take it beyond the reach.
        const box_rect_t& r = state.reach;
        if (std::min(p.x, q.x) < r.x || std::max(p.x, q.x) > r.x + r.w || std::min(p.y, q.y) < r.y ||
            std::max(p.y, q.y) > r.y + r.h)
            for (const box_rect_t& box : state.boxes)
                if (hits(box, horizontal, fat, ffrom, fto)) return true;
        for (const box_column_t& c : state.columns.view()) {
            if (float(c.x_max) <= xl) continue;
            if (float(c.x_min) >= xr) break;
            if (horizontal && !inside_block(c.blocks.view(), at)) continue;
            for (int64_t b : c.boxes.view())
                if (hits(state.boxes[b], horizontal, fat, ffrom, fto)) return true;
        }
    }
    return false;
}

bool start_group(route_group_state_t& state, view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes,
                 view_t<const int64_t> group_boxes, view_t<int64_t> box_column, view_t<int64_t> side_counts) {
    state.boxes = boxes;
    state.routes = routes;
    state.box_column = box_column;
    state.side_counts = side_counts;
    box_columns_t found = box_columns(boxes, group_boxes);
    state.columns = found.columns;
    state.strays = found.strays;
    if (group_boxes.count > 0) {
        int64_t x1 = highest, y1 = highest, x2 = lowest, y2 = lowest;
        for (int64_t b : group_boxes) {
            x1 = std::min(x1, boxes[b].x), y1 = std::min(y1, boxes[b].y);
            x2 = std::max(x2, right_edge(boxes[b])), y2 = std::max(y2, boxes[b].y + boxes[b].h);
        }
        state.reach = {x1 - GROUP_REACH, y1 - GROUP_REACH, x2 - x1 + 2 * GROUP_REACH, y2 - y1 + 2 * GROUP_REACH};
    }
    if (state.columns.count == 0) return false;
    for (int64_t b : group_boxes) box_column[b] = -1;
    const int64_t c_count = state.columns.count;
    for (int64_t g = 0; g < c_count; ++g) {
        for (int64_t b : state.columns[g].boxes.view()) box_column[b] = g;
        set_blocks(state, g);
    }
    find_bands(state);
    state.lane_entries = new_array<arena_list_t<lane_entry_t>>(c_count + 1);
    state.lane_x = new_array<int64_t>(c_count + 1);
    state.lane_x[0] = state.columns[0].x_min - 20;
    for (int64_t i = 1; i < c_count; ++i)
        state.lane_x[i] = floor_div(state.columns[i - 1].x_max + state.columns[i].x_min, 2);
    state.lane_x[c_count] = state.columns[c_count - 1].x_max + 20;
    return true;
}

void route_group(view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes, view_t<const int64_t> group_routes,
                 view_t<const int64_t> group_boxes, view_t<int64_t> box_column, view_t<int64_t> owner_of_key,
                 view_t<int64_t> side_counts, arena_list_t<int64_t>& unrouted) {
    route_group_state_t state;
    if (!start_group(state, boxes, routes, group_boxes, box_column, side_counts)) {
        for (int64_t r : group_routes) unrouted.push(r);
        return;
    }
    const auto in_column = [&](int64_t r) {
        return box_column[routes[r].from_box] >= 0 && box_column[routes[r].to_box] >= 0;
    };

    // Route order: short routes first, routes from a box to itself last.
    arena_list_t<route_order_t> order;
    for (int64_t r : group_routes) {
        if (!in_column(r)) continue;
        const arrow_route_t& route = routes[r];
        const box_rect_t& from = boxes[route.from_box];
        const box_rect_t& to = boxes[route.to_box];
        const int64_t distance =
            route.from_box == route.to_box ? highest : abs64(to.x - from.x) + abs64(route.from_y - route.to_y);
        order.push({distance, from.x, route.from_y, to.x, route.to_y, route.from_name, r});
    }
    stable_sort(order.view(), before);
    const int64_t n = order.count;
    state.route_order = new_array<int64_t>(n);
    for (int64_t k = 0; k < n; ++k) state.route_order[k] = order[k].route;

    // Owners: routes into one target row share one.
    for (int64_t r : group_routes) owner_of_key[routes[r].target_key] = -1;
    state.owners = new_array<int64_t>(n);
    for (int64_t k = 0; k < n; ++k) {
        int64_t& owner = owner_of_key[routes[state.route_order[k]].target_key];
        if (owner < 0) owner = state.owner_count++;
        state.owners[k] = owner;
    }
    state.chosen = new_array<planned_route_t>(n);

    // Side counts: each end on the side that faces the other box.
    for (int64_t b : group_boxes) side_counts[2 * b] = side_counts[2 * b + 1] = 0;
    for (int64_t r : group_routes) {
        const arrow_route_t& route = routes[r];
        const int64_t cf = box_column[route.from_box];
        if (cf >= 0 && cf == box_column[route.to_box]) continue;
        const box_rect_t& from = boxes[route.from_box];
        const box_rect_t& to = boxes[route.to_box];
        const int64_t c_from = 2 * from.x + from.w, c_to = 2 * to.x + to.w;
        side_counts[2 * route.from_box + (c_from < c_to ? 1 : 0)] += 1;
        side_counts[2 * route.to_box + (c_from >= c_to ? 1 : 0)] += 1;
    }

    for (int64_t k = 0; k < n; ++k) choose_route(state, k);
    for (int64_t k = 0; k < n && state.crossing_budget >= 1; ++k) {
        lift_route(state, k);
        choose_route(state, k);
    }

    for (int64_t lane = 0; lane <= state.columns.count; ++lane) place_trunks(state, lane);

    for (int64_t k = 0; k < n; ++k) {
        arrow_route_t& route = routes[state.route_order[k]];
        const planned_route_t& plan = state.chosen[k];
        const box_rect_t& from = boxes[route.from_box];
        const box_rect_t& to = boxes[route.to_box];
        route.points.push_back({from.x + (plan.from_side == 1 ? from.w : 0), route.from_y});
        for (const route_jog_t& j : plan.jogs.view()) {
            const lane_piece_t& p = state.pieces[plan.first_piece + j.step];
            if (!p.split) {
                route.points.push_back({p.x1, j.y_before});
                route.points.push_back({p.x1, j.y_after});
            } else if (j.y_before == p.y1) {
                route.points.push_back({p.x1, j.y_before});
                route.points.push_back({p.x1, p.split_y});
                route.points.push_back({p.x2, p.split_y});
                route.points.push_back({p.x2, j.y_after});
            } else {
                route.points.push_back({p.x2, j.y_before});
                route.points.push_back({p.x2, p.split_y});
                route.points.push_back({p.x1, p.split_y});
                route.points.push_back({p.x1, j.y_after});
            }
        }
        route.points.push_back({to.x + (plan.to_side == 1 ? to.w : 0), route.to_y});
    }

    for (int64_t r : group_routes) {
        const std::vector<route_point_t>& points = routes[r].points;
        if (in_column(r) && !touches(state, {int64_t(points.size()), points.data()})) continue;
        unrouted.push(r);
    }
}

}  // namespace vornel
