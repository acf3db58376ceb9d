// Planned routes through the streets of a route group: a route's sides, the heights at which it
// passes each column without touching a box or another target row's horizontal line, its
// crossings with the other routes' pieces in the lanes, and the cheapest of its candidates. A
// route can be lifted again so that it is planned anew knowing all the others.
//
// A street is the free space between two blocked ranges of heights, narrowed on both sides by
// min(10, half its height); heights in streets are sought on an 8-unit lattice so that parallel
// lines of different target rows keep 8 units apart.
//
// Everything works on the group state of route_groups.h, in base's per-thread arena.
#pragma once

#include <cstdint>

#include "panes/diagram_routes/route_groups.h"

namespace vornel {

// The lanes a route runs through: relative lane k is lane first_lane + k * step.
struct route_plan_t {
    int64_t first_lane = 0;
    int64_t last_lane = 0;
    int64_t step = 0;
    int64_t span = 0;  // columns passed
    int64_t from_side = 0;
    int64_t to_side = 0;
};

// A change of height: in relative lane lane, to y.
struct height_change_t {
    int64_t lane = 0;
    int64_t y = 0;
};

struct route_try_t {
    int64_t cost = 0;  // |y - from_y| + |y - to_y|
    int64_t away = 0;  // |y - the middle height|
    int64_t y = 0;
};

struct route_tries_t {
    route_try_t tries[8];
    int64_t count = 0;
};

struct street_t {
    int64_t y = 0;  // the wanted height clamped into the street
    int64_t lo = 0;
    int64_t hi = 0;
    bool open = false;
};

struct street_scan_t {
    int64_t y = 0;
    bool found = false;
};

// Plans route number r, chooses among its candidates and commits the winner.
void choose_route(route_group_state_t& state, int64_t r);
// Withdraws route number r's pieces and lines; chosen[r] stays until replaced.
void lift_route(route_group_state_t& state, int64_t r);

route_plan_t make_route_plan(const route_group_state_t& state, const arrow_route_t& route, int64_t from_side,
                             int64_t to_side);
planned_route_t plan_route(route_group_state_t& state, const arrow_route_t& route, int64_t owner, int64_t from_side,
                           int64_t to_side);
planned_route_t build_plan(route_group_state_t& state, const arrow_route_t& route, int64_t owner,
                           const route_plan_t& plan, view_t<const height_change_t> changes, int64_t crossings);
// The crossings of the single piece the route would have in relative lane k.
int64_t count(route_group_state_t& state, const route_plan_t& plan, int64_t owner, int64_t k, int64_t y_in,
              int64_t y_out);
// Whether every column passed after relative lanes first .. end-1 is free at y.
bool clear(const route_group_state_t& state, const route_plan_t& plan, int64_t first, int64_t end, int64_t y,
           int64_t owner);
bool height_free(const box_column_t& column, int64_t y, int64_t owner);
street_scan_t scan_streets(route_group_state_t& state, const arrow_route_t& route, int64_t owner,
                           const route_plan_t& plan, int64_t first, int64_t end, int64_t wanted);
street_t gap_at(view_t<const height_range_t> list, int64_t i, int64_t wanted);
void add_try(route_tries_t& tries, const arrow_route_t& route, int64_t middle, int64_t y);
int64_t route_crossings(route_group_state_t& state, view_t<const lane_piece_t> pieces, int64_t owner);
arena_list_t<lane_entry_t>& mates_of(route_group_state_t& state, int64_t lane, int64_t owner);
// Removes entry index of list: the last entry moves into its place and its piece's slot follows.
void remove_lane_entry(route_group_state_t& state, arena_list_t<lane_entry_t>& list, int64_t index, bool mate_slot);

// Whether lane pieces p and e (of different owners) cross.
bool pieces_cross(const lane_entry_t& p, const lane_entry_t& e);

}  // namespace vornel
