// Tall layers: a layer becomes one column, so a layer of many tables becomes a column far taller
// than the view wants. tall_fans finds the leaves hanging on one hub that together are taller
// than the group's target height (such a group is never folded); wrap_hubs cuts each of those
// fans into slices that each get a column right beside the hub, alternately on both sides of it;
// even_sides then moves tables out of a column still too tall to the mirror column on the far
// side of their neighbours, while that side of their hub is free.
//
// A leaf is a table with one neighbour, its hub. A table adds its box height + 50 to its column.
// wrap_hubs and even_sides work on layers scaled by 2048, so that the columns made beside a hub
// (values between multiples of 2048) are never sources or targets of even_sides.
//
// Called by layout_group and fold_layers on the UI thread; arrays in the frame arena.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

// One leaf table of a tall fan. Items of one fan are consecutive, fans numbered from 0 in
// increasing order, the tables of a fan in increasing index.
struct fan_member_t {
    int64_t fan = -1;
    int64_t table = -1;
};

// The leaves of every fan taller than limit within a layer taller than limit. Only compares
// layer values for equality, so it works on scaled and unscaled layers alike.
view_t<fan_member_t> tall_fans(view_t<const box_size_t> boxes, const lists_t<int64_t>& neighbours,
                               view_t<const int64_t> layers, int64_t limit);

// Spreads every tall fan over columns beside its hub, its leaves ordered by the hub row they
// attach to; changes layers in place.
void wrap_hubs(view_t<const box_size_t> boxes, view_t<const table_link_t> links, const lists_t<int64_t>& neighbours,
               view_t<int64_t> layers, int64_t limit);

// Moves tables whose neighbours all stand in one column out of too tall columns to the mirror
// column on the far side, while that leaves the target no taller than the source; changes layers
// in place.
void even_sides(view_t<const box_size_t> boxes, const lists_t<int64_t>& neighbours, view_t<int64_t> layers,
                int64_t limit);

}  // namespace vornel
