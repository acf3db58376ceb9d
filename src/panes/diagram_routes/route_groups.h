// Route groups: the boxes tied together by arrows, and every box within 100 units of them, are
// routed group by group. Inside a group the boxes stand in columns with at least 20 units between
// neighbouring columns; the vertical corridors beside and between the columns are its lanes. An
// arrow whose two boxes stand in columns gets a planned route (planned_routes.h): it leaves and
// enters its boxes on their left or right sides, runs across the columns and changes height only
// inside the lanes. Arrows with a box outside the columns, and planned routes that would pass
// through a box, go to the grid search.
//
// box_columns also serves the spot finder for new tables.
//
// Called by route_arrows (UI thread); working arrays live in base's per-thread arena.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"
#include "panes/diagram_routes/route_types.h"

namespace vornel {

// A box strictly closer than this to a group's bounds joins the group.
inline constexpr int64_t GROUP_REACH = 100;

// A closed range of heights (blocks, bands) or any (lo, hi) pair.
struct height_range_t {
    int64_t lo = 0;
    int64_t hi = 0;
};

// A horizontal line of committed routes through a column. count 0 leaves it in place, inactive.
struct column_line_t {
    int64_t y = 0;
    int64_t owner = 0;  // the owner that last claimed this height
    int64_t count = 0;  // passes of that owner at this height
};

// One column of boxes.
struct box_column_t {
    int64_t x_min = 0;                    // the x of its first box
    int64_t x_max = 0;                    // the largest right edge of its boxes
    arena_list_t<int64_t> boxes;          // in place order
    arena_list_t<height_range_t> blocks;  // blocked heights, sorted and disjoint; filled by route_group
    arena_list_t<column_line_t> lines;    // sorted by y
};

struct box_columns_t {
    arena_list_t<box_column_t> columns;  // left to right
    arena_list_t<int64_t> strays;        // boxes in no column
};

// What a route does inside one lane. kind 0: through (enters on one side, leaves on the other),
// y1 the height at the lane's left side, y2 at its right side; kind 1 / 2: a turn on the lane's
// left / right side, y1 <= y2.
struct lane_entry_t {
    int64_t kind = 0;
    int64_t y1 = 0;
    int64_t y2 = 0;
    int64_t owner = 0;
    int64_t piece = 0;  // its number in the group's pieces
};

struct lane_piece_t {
    int64_t kind = 0;
    int64_t y1 = 0;
    int64_t y2 = 0;
    int64_t owner = 0;
    int64_t piece = 0;
    int64_t lane = 0;
    int64_t lane_slot = 0;  // index in its lane's entries
    int64_t mate_slot = 0;  // index in its (lane, owner) list
    // Where the vertical run stands: x1 (at the y1 end of a split piece), x2 at its y2 end, the
    // horizontal link of a split piece at split_y.
    int64_t x1 = 0;
    int64_t x2 = 0;
    int64_t split_y = 0;
    bool split = false;
};

// A change of height in relative lane step.
struct route_jog_t {
    int64_t step = 0;
    int64_t y_before = 0;
    int64_t y_after = 0;
};

// The height at which a route crosses a column.
struct route_pass_t {
    int64_t column = 0;
    int64_t y = 0;
};

// A candidate or chosen route: sides 0 left, 1 right; one piece per lane from the source end.
struct planned_route_t {
    int64_t from_side = 0;
    int64_t to_side = 0;
    arena_list_t<lane_piece_t> pieces;
    int64_t first_piece = 0;  // its first piece's number in the group's pieces, set at commit
    arena_list_t<route_jog_t> jogs;
    arena_list_t<route_pass_t> passes;
    int64_t length = 0;
    int64_t crossings = 0;
};

// The working state of one group while it is routed.
struct route_group_state_t {
    view_t<const box_rect_t> boxes;
    view_t<arrow_route_t> routes;
    arena_list_t<box_column_t> columns;
    arena_list_t<int64_t> strays;
    view_t<int64_t> box_column;                       // the caller's, per box, -1 for none
    view_t<arena_list_t<lane_entry_t>> lane_entries;  // per lane
    view_t<int64_t> lane_x;                           // per lane
    std::unordered_map<int64_t, int64_t> mates;       // lane * owner_count + owner -> mate_lists index
    arena_list_t<arena_list_t<lane_entry_t>> mate_lists;
    int64_t owner_count = 0;
    arena_list_t<lane_piece_t> pieces;
    view_t<int64_t> route_order;  // per route number, the route's index
    view_t<int64_t> owners;       // per route number
    view_t<planned_route_t> chosen;
    view_t<int64_t> side_counts;  // the caller's: [2b] left side of box b, [2b + 1] right side
    int64_t crossing_budget = 2000000;
    int64_t clear_budget = 2000000;
    arena_list_t<height_range_t> bands;
    bool use_streets = false;
    box_rect_t reach;  // the group's bounds grown by GROUP_REACH: no other box comes inside
};

// The order in which a group's routes are planned.
struct route_order_t {
    int64_t distance = 0;
    int64_t from_x = 0;
    int64_t from_y = 0;
    int64_t to_x = 0;
    int64_t to_y = 0;
    std::string_view from_name;
    int64_t route = 0;
};

struct route_groups_t {
    view_t<int64_t> group_of_box;  // per box, -1 for none
    int64_t count = 0;
};

// The group of each box. place_order holds every box number sorted by (x, y).
route_groups_t route_groups(view_t<const box_rect_t> boxes, view_t<const arrow_route_t> routes,
                            view_t<const int64_t> place_order);

// The root of i's set; every entry passed is pointed at its grandparent on the way.
int64_t find_root(view_t<int64_t> parents, int64_t i);

// The columns and strays of the given boxes (in place order).
box_columns_t box_columns(view_t<const box_rect_t> boxes, view_t<const int64_t> place_order);

// The largest right edge of the listed boxes, leaving out the one at position skip (-1: none);
// -9223372036854775807 for no boxes.
int64_t right(view_t<const box_rect_t> boxes, view_t<const int64_t> list, int64_t skip);

// Routes the group's routes (indexes in route order) that it can into their points and appends
// the others to unrouted. group_boxes are the group's boxes in place order; box_column,
// owner_of_key and side_counts are the caller's arrays, shared by all groups.
void route_group(view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes, view_t<const int64_t> group_routes,
                 view_t<const int64_t> group_boxes, view_t<int64_t> box_column, view_t<int64_t> owner_of_key,
                 view_t<int64_t> side_counts, arena_list_t<int64_t>& unrouted);

// Short routes first, then by source and target place, then by source name; self routes last.
bool before(const route_order_t& a, const route_order_t& b);

// Whether the polyline passes through the inside of a box (edges do not count): a box of the
// group, or, where the polyline leaves the group's reach, any box of the diagram.
bool touches(const route_group_state_t& state, view_t<const route_point_t> points);

// The first steps of routing a group: columns and strays, each box's column, the columns' blocks,
// the bands, use_streets and the lanes. False when the group has no column.
bool start_group(route_group_state_t& state, view_t<const box_rect_t> boxes, view_t<arrow_route_t> routes,
                 view_t<const int64_t> group_boxes, view_t<int64_t> box_column, view_t<int64_t> side_counts);

}  // namespace vornel
