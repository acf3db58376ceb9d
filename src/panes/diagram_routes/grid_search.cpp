// The grid search fallback of the arrow routing; see grid_search.h.
#include "panes/diagram_routes/grid_search.h"

#include <algorithm>
#include <limits>

namespace vornel {

namespace {

constexpr int64_t STUB = 20;           // the search starts and ends this far outside a side
constexpr int64_t SIDE_GAP = 30;       // a box this far beside the other faces it
constexpr int64_t REACH = 200;         // the grid reaches this far around the route's boxes
constexpr int64_t MARGIN = 10;         // no grid point closer than this to a box
constexpr int64_t MAX_CELLS = 100000;  // larger grids are not built
constexpr int64_t MAX_STATES = 50000;  // a search taking more gives up
constexpr int64_t STEP_FREE = 2;       // per unit through free space
constexpr int64_t STEP_OWN = 1;        // per unit along the lines of the route's own target row
constexpr int64_t STEP_OTHER = 122;    // per unit along another route's line
constexpr int64_t TURN = 80;
constexpr int64_t CROSSING = 500;
constexpr int64_t DETOUR_GAP = 20;  // the simple path's distance from a box it goes around

int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// The request order: routes at a dragged box, then short ones, then by source name and row.
bool request_before(const search_request_t& a, const search_request_t& b) {
    if (a.class_ != b.class_) return a.class_ < b.class_;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.from_name != b.from_name) return name_before(a.from_name, b.from_name);
    return a.from_y < b.from_y;
}

bool segment_before(const route_segment_t& a, const route_segment_t& b) {
    return a.at < b.at;
}

int64_t segment_at(const route_segment_t& s) {
    return s.at;
}

int64_t keyed_key(const keyed_t& k) {
    return k.key;
}

view_t<route_segment_t> sorted_segments(const arena_list_t<route_segment_t>& list) {
    view_t<route_segment_t> v = list.view();
    stable_sort(v, segment_before);
    return v;
}

// Sets the route's end fields from a variant.
void set_ends(arrow_route_t& route, const route_ends_t& e) {
    route.from_end_x = e.from_end_x;
    route.to_end_x = e.to_end_x;
    route.from_stub_x = e.from_stub_x;
    route.to_stub_x = e.to_stub_x;
    route.from_left = e.from_left;
    route.to_right = e.to_right;
}

route_ends_t ends_of(const arrow_route_t& route) {
    return {route.from_end_x, route.to_end_x, route.from_stub_x, route.to_stub_x, route.from_left, route.to_right};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ends
// ---------------------------------------------------------------------------------------------

route_ends_t route_ends(const box_rect_t& a, const box_rect_t& b, bool same_box, int64_t mode) {
    const route_ends_t both_left{a.x, b.x, a.x - STUB, b.x - STUB, 1, 0};
    const route_ends_t both_right{a.x + a.w, b.x + b.w, a.x + a.w + STUB, b.x + b.w + STUB, 0, 1};
    if (mode == 1) return both_left;
    if (mode == 2) return both_right;
    if (!same_box && b.x >= a.x + a.w + SIDE_GAP) return {a.x + a.w, b.x, a.x + a.w + STUB, b.x - STUB, 0, 0};
    if (!same_box && b.x + b.w <= a.x - SIDE_GAP) return {a.x, b.x + b.w, a.x - STUB, b.x + b.w + STUB, 1, 1};
    if (same_box) return both_left;
    // Overlapping or close: both ends on the side where the two boxes stand out less.
    int64_t m = std::min(a.x, b.x);
    int64_t r = std::max(a.x + a.w, b.x + b.w);
    int64_t left_cost = (a.x - m) + (b.x - m);
    int64_t right_cost = (r - a.x - a.w) + (r - b.x - b.w);
    return left_cost > right_cost ? both_right : both_left;
}

void draw(const arrow_route_t& route, arena_list_t<route_segment_t>& horizontals,
          arena_list_t<route_segment_t>& verticals) {
    const int64_t owner = route.target_key + 1;
    for (size_t k = 1; k < route.points.size(); ++k) {
        const route_point_t& p = route.points[k - 1];
        const route_point_t& q = route.points[k];
        if (p.y == q.y)
            horizontals.push({p.y, std::min(p.x, q.x), std::max(p.x, q.x), owner, true});
        else
            verticals.push({p.x, std::min(p.y, q.y), std::max(p.y, q.y), owner, false});
    }
}

std::array<int64_t, 10> place_key(view_t<const box_rect_t> boxes, const arrow_route_t& route) {
    const box_rect_t& a = boxes[route.from_box];
    const box_rect_t& b = boxes[route.to_box];
    return {a.x, a.y, a.w, a.h, b.x, b.y, b.w, b.h, route.from_y, route.to_y};
}

// ---------------------------------------------------------------------------------------------
// search_routes
// ---------------------------------------------------------------------------------------------

searched_routes_t search_routes(view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes,
                                view_t<const int64_t> listed, view_t<const uint8_t> dragged,
                                std::span<const searched_route_t> old_cache, bool resume, int64_t budget,
                                search_stats_t* stats, bool strict) {
    base::arena_scope_t scope(base::frame_arena());
    searched_routes_t out;
    out.cache.resize(size_t(listed.count));

    // Cache hits give routes their points back; the rest become requests.
    view_t<std::array<int64_t, 10>> places = new_array<std::array<int64_t, 10>>(listed.count);
    arena_list_t<search_request_t> requests;
    for (int64_t i = 0; i < listed.count; ++i) {
        arrow_route_t& route = routes[listed[i]];
        const bool self = route.from_box == route.to_box;
        route.searched = true;
        set_ends(route, route_ends(boxes[route.from_box], boxes[route.to_box], self, 0));
        places[i] = place_key(boxes, route);
        const bool at_drag = !dragged.empty() && (dragged[route.from_box] != 0 || dragged[route.to_box] != 0);
        const int64_t class_ = at_drag ? 0 : 1;
        const searched_route_t* hit = nullptr;
        if (!resume) {
            if (!dragged.empty() && class_ == 1) {
                for (const searched_route_t& entry : old_cache) {
                    if (entry.place == places[i]) {
                        hit = &entry;
                        break;
                    }
                }
            }
        } else if (size_t(i) < old_cache.size() && old_cache[size_t(i)].place == places[i] &&
                   !old_cache[size_t(i)].waits) {
            hit = &old_cache[size_t(i)];
        }
        if (hit != nullptr) {
            route.points = hit->points;
            out.cache[size_t(i)] = {places[i], route.points, hit->waits};
            route.searched = false;
            continue;
        }
        const int64_t distance = self ? std::numeric_limits<int64_t>::max()
                                      : abs64(route.from_stub_x - route.to_stub_x) + abs64(route.from_y - route.to_y);
        requests.push({class_, distance, route.from_name, route.from_y, listed[i], i});
    }

    // The world: boxes by x and the pieces of every route that is not searched now.
    search_world_t world;
    world.boxes = boxes;
    world.box_order = new_array<keyed_t>(boxes.count);
    for (int64_t b = 0; b < boxes.count; ++b) {
        world.box_order[b] = {boxes[b].x, b};
        world.max_width = std::max(world.max_width, boxes[b].w);
    }
    stable_sort(world.box_order, keyed_before);
    world.routes = routes;
    world.listed = listed;
    {
        arena_list_t<route_segment_t> horizontals, verticals;
        for (const arrow_route_t& route : routes)
            if (!route.searched) draw(route, horizontals, verticals);
        world.horizontals = sorted_segments(horizontals);
        world.verticals = sorted_segments(verticals);
    }

    view_t<search_request_t> order = requests.view();
    if (stats != nullptr) stats->requests += order.count;
    stable_sort(order, request_before);
    search_scratch_t scratch;
    view_t<route_ends_t> variants = new_array<route_ends_t>(2);
    for (const search_request_t& request : order) {
        arrow_route_t& route = routes[request.route];
        const bool self = route.from_box == route.to_box;
        int64_t variant_count = 1;
        variants[0] = ends_of(route);
        if (self) {
            variants[0] = route_ends(boxes[route.from_box], boxes[route.to_box], true, 1);
            variants[1] = route_ends(boxes[route.from_box], boxes[route.to_box], true, 2);
            variant_count = 2;
        }
        bool waits = budget <= 0;
        if (waits) {
            route.searched = false;
            route.points.clear();
            detour(world, request.route);
        } else {
            route_grid_t grid = search_grid(world, request.route, variants.part(0, variant_count));
            budget -= grid.cost;
            route.searched = false;
            if (!grid.ok) {
                route.points.clear();
                detour(world, request.route);
            } else {
                if (stats != nullptr) {
                    const int64_t cells = grid.width * grid.height;
                    stats->grids += 1;
                    stats->cells_max = std::max(stats->cells_max, cells);
                    stats->cells_sum += cells;
                }
                // A strict budget may stop a search short: the route then waits.
                const int64_t most = strict ? std::max<int64_t>(budget, 0) : INT64_MAX;
                search_way_t way = search_way(grid, scratch, route, variants[0], most);
                budget -= way.work;
                bool cut = !way.found && strict && way.work >= most && most < MAX_STATES;
                int64_t used = 0;
                if (stats != nullptr) {
                    stats->searches += 1;
                    stats->states_max = std::max(stats->states_max, way.work);
                    stats->states_sum += way.work;
                }
                if (self) {
                    const int64_t second_most = strict ? std::max<int64_t>(budget, 0) : INT64_MAX;
                    search_way_t second = search_way(grid, scratch, route, variants[1], second_most);
                    budget -= second.work;
                    if (!way.found && !second.found && strict && second.work >= second_most && second_most < MAX_STATES)
                        cut = true;
                    if (stats != nullptr) {
                        stats->searches += 1;
                        stats->states_max = std::max(stats->states_max, second.work);
                        stats->states_sum += second.work;
                    }
                    if (second.found && (!way.found || second.cost < way.cost)) {
                        way = second;
                        used = 1;
                    }
                }
                set_ends(route, variants[used]);
                route.points.clear();
                waits = cut && !way.found;
                if (way.found) {
                    route.points.push_back({route.from_end_x, route.from_y});
                    for (int64_t cell : way.path)
                        route.points.push_back({grid.xs[cell % grid.width], grid.ys[cell / grid.width]});
                    route.points.push_back({route.to_end_x, route.to_y});
                } else {
                    detour(world, request.route);
                }
            }
        }
        draw(route, world.fresh, world.fresh);
        out.cache[size_t(request.slot)] = {places[request.slot], route.points, waits};
        if (waits) out.waits += 1;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Grid
// ---------------------------------------------------------------------------------------------

view_t<int64_t> boxes_in(const search_world_t& world, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    arena_list_t<int64_t> found;
    // A box starting max_width or more left of x0 cannot reach it.
    int64_t i = lower_bound_by(view_t<const keyed_t>(world.box_order), x0 - world.max_width, keyed_key);
    for (; i < world.box_order.count; ++i) {
        const int64_t b = world.box_order[i].item;
        const box_rect_t& r = world.boxes[b];
        if (r.x >= x1) break;
        if (r.x + r.w > x0 && r.y < y1 && r.y + r.h > y0) found.push(b);
    }
    return found.view();
}

view_t<int64_t> coords(view_t<const int64_t> values, int64_t lo, int64_t hi) {
    arena_list_t<int64_t> all;
    all.push(lo);
    all.push(hi);
    for (int64_t v : values)
        if (lo < v && v < hi) all.push(v);
    view_t<int64_t> sorted = all.view();
    stable_sort(sorted, s64_before);
    arena_list_t<int64_t> out;
    for (int64_t e : sorted) {
        if (out.count == 0) {
            out.push(e);
            continue;
        }
        const int64_t p = out[out.count - 1];
        if (e == p) continue;
        // A free line in every wide gap, on the 10-unit raster nearest its middle (halves up).
        const int64_t m = floor_div(p + e + 10, 20) * 10;
        if (p < m && m < e) out.push(m);
        out.push(e);
    }
    return out.view();
}

route_grid_t search_grid(const search_world_t& world, int64_t route_index, view_t<const route_ends_t> variants) {
    const arrow_route_t& route = world.routes[route_index];
    const box_rect_t& a = world.boxes[route.from_box];
    const box_rect_t& b = world.boxes[route.to_box];
    route_grid_t grid;
    grid.owner = route.target_key + 1;

    // The area: both boxes and whatever overlaps them, and 200 units around.
    int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int64_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    {
        int64_t gx0 = x0, gy0 = y0, gx1 = x1, gy1 = y1;
        for (int64_t k : boxes_in(world, x0, y0, x1, y1)) {
            const box_rect_t& r = world.boxes[k];
            gx0 = std::min(gx0, r.x);
            gy0 = std::min(gy0, r.y);
            gx1 = std::max(gx1, r.x + r.w);
            gy1 = std::max(gy1, r.y + r.h);
        }
        x0 = gx0 - REACH;
        y0 = gy0 - REACH;
        x1 = gx1 + REACH;
        y1 = gy1 + REACH;
    }
    view_t<int64_t> obstacles = boxes_in(world, x0, y0, x1, y1);

    // The lines of other routes in the area, clipped to it.
    arena_list_t<route_segment_t> lines;
    auto take = [&](const route_segment_t& s) {
        const int64_t along_lo = s.horizontal ? x0 : y0, along_hi = s.horizontal ? x1 : y1;
        const int64_t across_lo = s.horizontal ? y0 : x0, across_hi = s.horizontal ? y1 : x1;
        if (s.at < across_lo || s.at > across_hi || s.hi < along_lo || s.lo > along_hi) return;
        lines.push({s.at, std::max(s.lo, along_lo), std::min(s.hi, along_hi), s.owner, s.horizontal});
    };
    for (int64_t i = lower_bound_by(view_t<const route_segment_t>(world.horizontals), y0, segment_at);
         i < world.horizontals.count && world.horizontals[i].at <= y1; ++i)
        take(world.horizontals[i]);
    for (int64_t i = lower_bound_by(view_t<const route_segment_t>(world.verticals), x0, segment_at);
         i < world.verticals.count && world.verticals[i].at <= x1; ++i)
        take(world.verticals[i]);
    for (int64_t i = 0; i < world.fresh.count; ++i) take(world.fresh[i]);

    // Candidate coordinates: line ends, box edges with their margins, the stubs.
    arena_list_t<int64_t> cx, cy;
    for (int64_t i = 0; i < lines.count; ++i) {
        const route_segment_t& s = lines[i];
        arena_list_t<int64_t>& along = s.horizontal ? cx : cy;
        arena_list_t<int64_t>& across = s.horizontal ? cy : cx;
        along.push(s.lo);
        along.push(s.hi);
        across.push(s.at);
    }
    for (int64_t k : obstacles) {
        const box_rect_t& r = world.boxes[k];
        cx.push(r.x - MARGIN);
        cx.push(r.x);
        cx.push(r.x + r.w);
        cx.push(r.x + r.w + MARGIN);
        cy.push(r.y - MARGIN);
        cy.push(r.y);
        cy.push(r.y + r.h);
        cy.push(r.y + r.h + MARGIN);
    }
    for (const route_ends_t& v : variants) {
        cx.push(v.from_stub_x);
        cx.push(v.to_stub_x);
    }
    cy.push(route.from_y);
    cy.push(route.to_y);
    // The stubs of routes still waiting for their search in this call stay free for them.
    arena_list_t<route_point_t> stubs;
    for (int64_t q : world.listed) {
        if (q == route_index) continue;
        const arrow_route_t& other = world.routes[q];
        if (!other.searched) continue;
        const route_point_t ends[2] = {{other.from_stub_x, other.from_y}, {other.to_stub_x, other.to_y}};
        for (const route_point_t& p : ends) {
            if (!(x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1)) continue;
            bool own = false;
            for (const route_ends_t& v : variants)
                own = own || (p.x == v.from_stub_x && p.y == route.from_y) || (p.x == v.to_stub_x && p.y == route.to_y);
            if (own) continue;
            stubs.push(p);
            cx.push(p.x);
            cy.push(p.y);
        }
    }

    grid.xs = coords(view_t<const int64_t>(cx.view()), x0, x1);
    grid.ys = coords(view_t<const int64_t>(cy.view()), y0, y1);
    grid.width = grid.xs.count;
    grid.height = grid.ys.count;
    const int64_t cells = grid.width * grid.height;
    if (cells > MAX_CELLS) {
        grid.cost = lines.count + obstacles.count;
        return grid;
    }

    const view_t<const int64_t> xs = grid.xs, ys = grid.ys;
    grid.blocked = new_array<uint8_t>(cells);
    grid.edge_owners = new_array<int32_t>(2 * cells);
    grid.cell_owners = new_array<int32_t>(cells);
    // Points strictly inside a box's 10-unit margin are blocked; the margin lines stay free.
    for (int64_t k : obstacles) {
        const box_rect_t& r = world.boxes[k];
        const int64_t i0 = upper_bound(xs, r.x - MARGIN), i1 = lower_bound(xs, r.x + r.w + MARGIN);
        const int64_t j0 = upper_bound(ys, r.y - MARGIN), j1 = lower_bound(ys, r.y + r.h + MARGIN);
        for (int64_t j = j0; j < j1; ++j)
            for (int64_t i = i0; i < i1; ++i) grid.blocked[j * grid.width + i] = 1;
    }
    for (int64_t s = 0; s < stubs.count; ++s)
        grid.blocked[index_at_least(ys, stubs[s].y) * grid.width + index_at_least(xs, stubs[s].x)] = 1;
    for (int64_t l = 0; l < lines.count; ++l) {
        const route_segment_t& s = lines[l];
        const int32_t owner = int32_t(s.owner);
        if (s.horizontal) {
            const int64_t j = index_at_least(ys, s.at);
            const int64_t i0 = index_at_least(xs, s.lo), i1 = index_at_least(xs, s.hi);
            for (int64_t i = i0; i <= i1; ++i) {
                mark_owner(grid.cell_owners, j * grid.width + i, owner);
                if (i < i1) mark_owner(grid.edge_owners, 2 * (j * grid.width + i), owner);
            }
        } else {
            const int64_t i = index_at_least(xs, s.at);
            const int64_t j0 = index_at_least(ys, s.lo), j1 = index_at_least(ys, s.hi);
            for (int64_t j = j0; j <= j1; ++j) {
                mark_owner(grid.cell_owners, j * grid.width + i, owner);
                if (j < j1) mark_owner(grid.edge_owners, 2 * (j * grid.width + i) + 1, owner);
            }
        }
    }
    grid.cost = cells + lines.count + obstacles.count;
    grid.ok = true;
    return grid;
}

// ---------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------

void heap_add(arena_list_t<heap_entry_t>& heap, int64_t key, int64_t state) {
    heap.push({key, state});
    int64_t i = heap.count - 1;
    while (i > 0) {
        const int64_t parent = (i - 1) / 2;
        if (!(heap[parent].key > key)) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = {key, state};
}

heap_entry_t heap_take(arena_list_t<heap_entry_t>& heap) {
    const heap_entry_t root = heap[0];
    const heap_entry_t last = heap[heap.count - 1];
    heap.count -= 1;
    if (heap.count == 0) return root;
    int64_t i = 0;
    while (true) {
        const int64_t left = 2 * i + 1;
        if (left >= heap.count) break;
        int64_t child = left;
        if (left + 1 < heap.count && heap[left + 1].key < heap[left].key) child = left + 1;
        if (!(heap[child].key < last.key)) break;
        heap[i] = heap[child];
        i = child;
    }
    heap[i] = last;
    return root;
}

search_way_t search_way(const route_grid_t& grid, search_scratch_t& scratch, const arrow_route_t& route,
                        const route_ends_t& ends, int64_t most_states) {
    search_way_t out;
    const int64_t w = grid.width;
    const view_t<const int64_t> xs = grid.xs, ys = grid.ys;
    const int64_t start = index_at_least(ys, route.from_y) * w + index_at_least(xs, ends.from_stub_x);
    const int64_t goal_x = index_at_least(xs, ends.to_stub_x), goal_y = index_at_least(ys, route.to_y);
    const int64_t goal = goal_y * w + goal_x;
    if (grid.blocked[start] != 0 || grid.blocked[goal] != 0) return out;

    const int64_t states = w * grid.height * 4;
    if (scratch.costs.count < states) {
        // Grown at least twofold, so the arena holds the scratch's sizes at most twice over.
        const int64_t n = std::max(states, scratch.costs.count * 2);
        scratch.costs = new_array<int64_t>(n);
        scratch.parents = new_array<int32_t>(n);
        scratch.stamps = new_array<int32_t>(n);
        scratch.stamp = 1;
    } else {
        scratch.stamp += 1;
    }
    scratch.heap.clear();
    const int32_t stamp = scratch.stamp;
    const int64_t gx = xs[goal_x], gy = ys[goal_y];
    auto to_goal = [&](int64_t cell) { return abs64(xs[cell % w] - gx) + abs64(ys[cell / w] - gy); };
    auto offer = [&](int64_t state, int64_t cost, int64_t parent) {
        if (scratch.stamps[state] != stamp || cost < scratch.costs[state]) {
            scratch.stamps[state] = stamp;
            scratch.costs[state] = cost;
            scratch.parents[state] = int32_t(parent);
            heap_add(scratch.heap, cost + to_goal(state / 4), state);
        }
    };
    const int64_t first = start * 4 + ends.from_left;
    scratch.stamps[first] = stamp;
    scratch.costs[first] = 0;
    scratch.parents[first] = -1;
    heap_add(scratch.heap, to_goal(start), first);

    const int64_t own = grid.owner;
    const int64_t limit = std::min(MAX_STATES, most_states);
    while (scratch.heap.count > 0 && out.work < limit) {
        const int64_t state = heap_take(scratch.heap).state;
        // An outdated entry is expanded again, with the cost recorded now.
        const int64_t g = scratch.costs[state];
        const int64_t cell = state / 4, dir = state % 4;
        if (cell == goal && dir == ends.to_right) {
            out.found = true;
            out.cost = g;
            arena_list_t<int64_t> back;
            for (int64_t s = state; s >= 0; s = scratch.parents[s])
                if (back.count == 0 || back[back.count - 1] != s / 4) back.push(s / 4);
            std::reverse(back.store.data, back.store.data + back.count);
            out.path = back.view();
            return out;
        }
        out.work += 1;
        if (cell == goal) {
            // Arriving the wrong way round: turning into the box costs a turn.
            offer(goal * 4 + ends.to_right, g + TURN, state);
            continue;
        }
        const int64_t cx = cell % w, cy = cell / w;
        for (int64_t d = 0; d < 4; ++d) {
            if (d == (dir ^ 1)) continue;  // never straight back
            int64_t nx = cx, ny = cy;
            if (d == 0) nx += 1;
            if (d == 1) nx -= 1;
            if (d == 2) ny += 1;
            if (d == 3) ny -= 1;
            if (nx < 0 || nx >= w || ny < 0 || ny >= grid.height) continue;
            const int64_t next = ny * w + nx;
            if (grid.blocked[next] != 0) continue;
            const int64_t o = grid.edge_owners[2 * std::min(cell, next) + (d >= 2 ? 1 : 0)];
            const int64_t weight = o == 0 ? STEP_FREE : o == own ? STEP_OWN : STEP_OTHER;
            const int64_t turn = d != dir ? TURN : 0;
            const int64_t through = grid.cell_owners[next];
            const int64_t crossing = (o != own && through != 0 && through != own) ? CROSSING : 0;
            const int64_t length = abs64(xs[nx] - xs[cx]) + abs64(ys[ny] - ys[cy]);
            offer(next * 4 + d, g + turn + crossing + weight * length, state);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Detour
// ---------------------------------------------------------------------------------------------

void detour(const search_world_t& world, int64_t route_index) {
    arrow_route_t& route = world.routes[route_index];
    int64_t middle;
    if (route.from_left == route.to_right)
        middle = floor_div(route.from_stub_x + route.to_stub_x + 1, 2);
    else if (route.to_right == 1)
        middle = std::max(route.from_stub_x, route.to_stub_x);
    else
        middle = std::min(route.from_stub_x, route.to_stub_x);
    std::vector<route_point_t>& pts = route.points;
    pts = {
        {route.from_end_x, route.from_y}, {middle, route.from_y}, {middle, route.to_y}, {route.to_end_x, route.to_y}};

    base::arena_scope_t scope(base::frame_arena());
    // Each box is gone around at most once by horizontal and once by vertical pieces.
    view_t<uint8_t> taken_h = new_array<uint8_t>(world.boxes.count);
    view_t<uint8_t> taken_v = new_array<uint8_t>(world.boxes.count);
    for (size_t k = 1; k < pts.size(); ++k) {
        const route_point_t s = pts[k - 1], e = pts[k];
        const bool horizontal = s.y == e.y;
        // along: the coordinate along the piece; across: the other one.
        const int64_t s_along = horizontal ? s.x : s.y, e_along = horizontal ? e.x : e.y;
        const int64_t across = horizontal ? s.y : s.x;
        const bool forward = e_along >= s_along;
        const int64_t lo = std::min(s_along, e_along), hi = std::max(s_along, e_along);
        const int64_t min_x = std::min(s.x, e.x), max_x = std::max(s.x, e.x);

        int64_t best = -1, best_distance = 0;
        int64_t i = lower_bound_by(view_t<const keyed_t>(world.box_order), min_x - world.max_width, keyed_key);
        for (; i < world.box_order.count; ++i) {
            const int64_t b = world.box_order[i].item;
            const box_rect_t& r = world.boxes[b];
            if (r.x >= max_x) break;
            const int64_t r_along = horizontal ? r.x : r.y, r_along_size = horizontal ? r.w : r.h;
            const int64_t r_across = horizontal ? r.y : r.x, r_across_size = horizontal ? r.h : r.w;
            if (!(r_across < across && across < r_across + r_across_size && r_along < hi &&
                  lo < r_along + r_along_size))
                continue;
            const int64_t distance = forward ? r_along - s_along : s_along - (r_along + r_along_size);
            if (best < 0 || distance < best_distance) {
                best = b;
                best_distance = distance;
            }
        }
        if (best < 0) continue;
        view_t<uint8_t> taken = horizontal ? taken_h : taken_v;
        if (taken[best] != 0) continue;
        taken[best] = 1;

        const box_rect_t& r = world.boxes[best];
        const int64_t r_along = horizontal ? r.x : r.y, r_along_end = r_along + (horizontal ? r.w : r.h);
        const int64_t r_across = horizontal ? r.y : r.x, r_across_end = r_across + (horizontal ? r.h : r.w);
        // The side of the box nearer the piece; the smaller coordinate on equal distances.
        const int64_t far_line = r_across_end + DETOUR_GAP, near_line = r_across - DETOUR_GAP;
        const int64_t line = far_line - across < across - near_line ? far_line : near_line;
        const int64_t enter =
            forward ? std::max(r_along - DETOUR_GAP, s_along) : std::min(r_along_end + DETOUR_GAP, s_along);
        const int64_t exit =
            forward ? std::min(r_along_end + DETOUR_GAP, e_along) : std::max(r_along - DETOUR_GAP, e_along);

        if (k == 1 && enter == s_along) continue;  // the detour would start at the box's side
        if (r_along < s_along && s_along < r_along_end) continue;
        if (exit == e_along) {
            bool turns = false;
            if (k + 1 < pts.size()) {
                const route_point_t n = pts[k + 1];
                turns = horizontal ? (n.x == e.x && n.y != e.y) : (n.y == e.y && n.x != e.x);
            }
            if (!turns) continue;
        }
        auto point = [&](int64_t along_v, int64_t across_v) {
            return horizontal ? route_point_t{along_v, across_v} : route_point_t{across_v, along_v};
        };
        if (exit != e_along) {
            const route_point_t added[4] = {point(enter, across), point(enter, line), point(exit, line),
                                            point(exit, across)};
            pts.insert(pts.begin() + int64_t(k), added, added + 4);
        } else {
            pts[k] = point(e_along, line);
            const route_point_t added[2] = {point(enter, across), point(enter, line)};
            pts.insert(pts.begin() + int64_t(k), added, added + 2);
        }
        // Look at the shortened piece ending at point k again.
        --k;
    }
}

}  // namespace vornel
