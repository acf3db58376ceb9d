// The grid search: the arrows that planned routing leaves over get a shortest orthogonal path on
// a sparse grid built around their two boxes. States are (grid point, direction); free space
// costs 2 per unit, running along the arrow's own target row's lines 1, along another arrow's
// line 122 plus 500 per point, crossing another line 500 and every turn 80. All searches of one
// call share a work budget; a route whose turn comes after the budget is spent gets a simple
// path around the boxes in its way (detour) and waits for a later call. Results go into the
// diagram's route cache keyed by where the two boxes and rows are, so a drag or a resume call
// takes unchanged routes from there instead of searching again.
//
// Called by route_arrows only (UI thread, inside one placement). Working arrays live in base's
// per-thread arena; only the routes' points and the new cache are heap storage.
//
// Sections:
//   records        route_ends_t, route_segment_t, search_request_t, the world, the grid, scratch
//   ends           route_ends, draw, place_key
//   search_routes  the driver: cache, requests, budget
//   grid           boxes_in, coords, search_grid
//   search         heap_add, heap_take, search_way
//   detour         the simple path around the boxes in the way
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"
#include "panes/diagram_routes/route_types.h"

namespace vornel {

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Where a route meets its boxes: the side x of each end, the stub 20 units outside it where the
// search starts and ends, and which sides (which are also the directions of travel at the ends:
// from_left 1 leaves westward, to_right 1 arrives westward into a right side).
struct route_ends_t {
    int64_t from_end_x = 0;
    int64_t to_end_x = 0;
    int64_t from_stub_x = 0;
    int64_t to_stub_x = 0;
    int64_t from_left = 0;
    int64_t to_right = 0;
};

// One straight piece of a route: at is the y of a horizontal piece, the x of a vertical one.
struct route_segment_t {
    int64_t at = 0;
    int64_t lo = 0;
    int64_t hi = 0;
    int64_t owner = 0;  // the route's target_key + 1
    bool horizontal = false;
};

// A route to search in this call. class_ 0 for a route at a dragged box, which goes first.
struct search_request_t {
    int64_t class_ = 0;
    int64_t distance = 0;
    std::string_view from_name;
    int64_t from_y = 0;
    int64_t route = -1;
    int64_t slot = 0;  // position in the listed routes, and in the new cache
};

// What every search of one call sees.
struct search_world_t {
    view_t<const box_rect_t> boxes;
    view_t<keyed_t> box_order;  // (x, box number), sorted by x
    int64_t max_width = 0;
    view_t<arrow_route_t> routes;
    view_t<const int64_t> listed;
    view_t<route_segment_t> horizontals;  // pieces of the routes not searched in this call, by at
    view_t<route_segment_t> verticals;
    arena_list_t<route_segment_t> fresh;  // pieces of the routes found in this call, as made
};

// The sparse grid of one search. Cell (i, j) is number j * width + i.
struct route_grid_t {
    view_t<int64_t> xs;
    view_t<int64_t> ys;
    int64_t width = 0;
    int64_t height = 0;
    int64_t cost = 0;   // work charged for building it
    int64_t owner = 0;  // the searched route's target_key + 1
    bool ok = false;    // false when it would hold more than 100000 cells
    view_t<uint8_t> blocked;
    view_t<int32_t> edge_owners;  // [2c] the edge east of cell c, [2c + 1] the edge south of it
    view_t<int32_t> cell_owners;  // 0 none, -1 several owners
};

struct heap_entry_t {
    int64_t key = 0;
    int64_t state = 0;
};

// Shared by the searches of one call; a state is cell * 4 + direction (0 east, 1 west, 2 south,
// 3 north). Reset between searches by the stamp, never cleared.
struct search_scratch_t {
    view_t<int64_t> costs;
    view_t<int32_t> parents;
    view_t<int32_t> stamps;
    int32_t stamp = 0;
    arena_list_t<heap_entry_t> heap;
};

struct search_way_t {
    view_t<int64_t> path;  // cell numbers from start to goal
    bool found = false;
    int64_t cost = 0;
    int64_t work = 0;  // states taken
};

// Figures of one call, for the benchmarks.
struct search_stats_t {
    int64_t requests = 0;  // routes searched, not taken from the cache
    int64_t searches = 0;  // runs of search_way
    int64_t states_max = 0;
    int64_t states_sum = 0;
    int64_t grids = 0;  // grids built (not over the cell limit)
    int64_t cells_max = 0;
    int64_t cells_sum = 0;
};

struct searched_routes_t {
    std::vector<searched_route_t> cache;  // one entry per listed route, at its position
    int64_t waits = 0;
};

// ---------------------------------------------------------------------------------------------
// Ends
// ---------------------------------------------------------------------------------------------

// The sides a route uses: mode 0 chooses, 1 both left sides, 2 both right sides.
route_ends_t route_ends(const box_rect_t& from, const box_rect_t& to, bool same_box, int64_t mode);

// Appends the route's pieces: horizontal ones to horizontals, the others to verticals (which may
// be the same list).
void draw(const arrow_route_t& route, arena_list_t<route_segment_t>& horizontals,
          arena_list_t<route_segment_t>& verticals);

// The situation a cached route was made for: both boxes' x, y, w, h, then from_y and to_y.
std::array<int64_t, 10> place_key(view_t<const box_rect_t> boxes, const arrow_route_t& route);

// ---------------------------------------------------------------------------------------------
// The search
// ---------------------------------------------------------------------------------------------

// Routes the listed routes (indexes into routes) by grid search within budget and returns the
// new cache, one entry per listed route, and how many of them wait. dragged holds one flag per
// box, or nothing when no box is dragged. Every listed route leaves with points. strict: no
// search takes more states than the budget has left; one that stops there without its goal
// waits like the routes after it (a drag step's bound).
searched_routes_t search_routes(view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes,
                                view_t<const int64_t> listed, view_t<const uint8_t> dragged,
                                std::span<const searched_route_t> old_cache, bool resume, int64_t budget,
                                search_stats_t* stats = nullptr, bool strict = false);

// Box numbers whose rectangle overlaps the open rectangle (x0, y0)-(x1, y1), in box_order order.
view_t<int64_t> boxes_in(const search_world_t& world, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// The grid lines of one axis: lo, hi and the values between, sorted and distinct, with a line on
// the 10-unit raster near the middle of every gap that has room for one.
view_t<int64_t> coords(view_t<const int64_t> values, int64_t lo, int64_t hi);

// The grid for the route at index route, for every one of its end variants.
route_grid_t search_grid(const search_world_t& world, int64_t route, view_t<const route_ends_t> variants);

void heap_add(arena_list_t<heap_entry_t>& heap, int64_t key, int64_t state);
// Removes and returns the entry of the smallest key.
heap_entry_t heap_take(arena_list_t<heap_entry_t>& heap);

// most_states: the states it may take at the most, below the search's own limit of 50000.
search_way_t search_way(const route_grid_t& grid, search_scratch_t& scratch, const arrow_route_t& route,
                        const route_ends_t& ends, int64_t most_states = INT64_MAX);

// Gives the route at index route the simple path between its end fields, bent around the boxes in
// its way.
void detour(const search_world_t& world, int64_t route);

}  // namespace vornel
