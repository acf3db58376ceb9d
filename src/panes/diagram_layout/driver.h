// The entry of the diagram's automatic layout: box sizes and links in, a place for every box
// out. Linked tables form groups, each laid out in layers (layout_group) and snapped to the
// 30-unit grid without letting boxes or arrow rows collide (snap_layout); the groups are packed
// on shelves in a rectangle of about the window's proportions, tables without links in a grid
// below them. Pure integer work; every working array lives in the thread's frame arena and is
// given back before layout_boxes returns, leaving only its result.
//
// Called by the diagram's arrange step on the UI thread.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

// A box's place, whole diagram units.
struct box_place_t {
    int64_t x = 0;
    int64_t y = 0;
};

// Places every box; aspect is the window's width to height in percent.
view_t<box_place_t> layout_boxes(view_t<const box_size_t> sizes, view_t<const table_link_t> links, int64_t aspect);

// Moves one group's places (local box numbers) onto the 30 grid; x order and level rows kept.
view_t<box_place_t> snap_layout(view_t<const box_place_t> places, view_t<const box_size_t> sizes,
                                view_t<const table_link_t> links);

// shift(b) >= shift(a) + gap, for boxes a and b, once snapped.
struct snap_constraint_t {
    int64_t a = -1;
    int64_t b = -1;
    int64_t gap = 0;
};

// Vertical shifts per set root (sets: each box's root) that put every box on the grid and meet
// every constraint between different sets; false when they contradict each other (shifts then
// hold where the attempt stopped).
bool moved(view_t<const box_place_t> places, view_t<const snap_constraint_t> constraints, view_t<const int64_t> sets,
           view_t<int64_t> shifts);

// Unites the sets of a and b: the larger root takes the smaller as its parent.
void join(view_t<int64_t> parents, int64_t a, int64_t b);

// The constraints snap_layout has made on this thread since the count was last set to 0: the
// figure that grows with the square of a wide column, watched by the benchmark.
int64_t& snap_constraint_count();

// The largest r with r * r <= v (0 for v <= 0).
int64_t isqrt(int64_t v);

// A diagram value in whole units, halves up.
inline int64_t round_half_up(float v) {
    return diagram_round(v);
}

}  // namespace vornel
