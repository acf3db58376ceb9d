// Trunk lanes: once a route group's routes are planned, each lane's pieces get the x of their
// vertical runs. Pieces of one owner and kind whose heights overlap share a run (a trunk); the
// trunks are ordered in tiers (left turns, rising and falling through trunks, right turns), then
// improved to cross fewer ends, keeping a trunk that meets the left side at a height left of
// another owner's trunk that meets the right side there. Trunks whose heights come within 16
// units get different tracks, which are spread over the lane 2 to 16 units apart. A cycle of
// those rules splits one trunk into two runs joined by a short horizontal jog.
//
// Works on the group state of route_groups.h, in base's per-thread arena.
#pragma once

#include <cstdint>

#include "panes/diagram_routes/route_groups.h"

namespace vornel {

struct trunk_t {
    int64_t owner = 0;
    int64_t kind = 0;
    int64_t y_min = 0;
    int64_t y_max = 0;
    arena_list_t<int64_t> pieces;  // piece numbers
    int64_t sum_y1 = 0;
    int64_t sum_y2 = 0;
    int64_t tier = 0;                     // 0 left turns, 1 rising through, 2 level or falling through, 3 right turns
    arena_list_t<int64_t> keep_left_of;   // trunks this one stands left of
    arena_list_t<int64_t> keep_right_of;  // trunks this one stands right of
    arena_list_t<int64_t> left_ends;      // heights where it meets the lane's left side
    arena_list_t<int64_t> right_ends;     // and its right side
    int64_t track = 0;                    // 0 not placed, -1 placed in order, then the track from 1
    int64_t rank = 0;                     // position in the first order
    int64_t position = 0;                 // position in the improved order
    bool split_part = false;              // the right part cut from another trunk: its x goes to x2
};

// The largest of values that only grow, over ranges of positions.
struct range_max_tree_t {
    int64_t leaves = 1;  // a power of two
    view_t<int64_t> maxima;
    view_t<int64_t> raises;
};

range_max_tree_t make_range_max_tree(int64_t leaves);
// The largest value at positions a to b. hi < 0 stands for leaves - 1.
int64_t range_max(const range_max_tree_t& tree, int64_t a, int64_t b, int64_t node = 1, int64_t lo = 0,
                  int64_t hi = -1);
// Raises every value at positions a to b to at least v.
void range_raise(range_max_tree_t& tree, int64_t a, int64_t b, int64_t v, int64_t node = 1, int64_t lo = 0,
                 int64_t hi = -1);

// Places the trunks of one lane: writes x1, x2, split_y and split of its pieces. trunks, when
// given, receives the lane's trunks (for tests).
void place_trunks(route_group_state_t& state, int64_t lane, arena_list_t<trunk_t>* trunks = nullptr);

}  // namespace vornel
