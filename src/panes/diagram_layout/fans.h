// Tall layers: fans of leaf tables taller than the view around one hub, and columns that are
// still too tall after those fans are wrapped. Until these are built, no fan is found and no
// table is moved: the group's columns keep the layers table_layers gave them.
//
// Called by layout_group and fold_layers on the UI thread; arrays in the frame arena.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

// One leaf table of a tall fan.
struct fan_member_t {
    int64_t fan = -1;
    int64_t table = -1;
};

// The leaves of every fan taller than limit.
view_t<fan_member_t> tall_fans(view_t<const box_size_t> boxes, const lists_t<int64_t>& neighbours,
                               view_t<const int64_t> layers, int64_t limit);

// Spreads every tall fan over columns beside its hub; changes layers in place.
void wrap_hubs(view_t<const box_size_t> boxes, view_t<const table_link_t> links, const lists_t<int64_t>& neighbours,
               view_t<int64_t> layers, int64_t limit);

// Moves tables out of too tall columns to the far side of their neighbours; changes layers in place.
void even_sides(view_t<const box_size_t> boxes, const lists_t<int64_t>& neighbours, view_t<int64_t> layers,
                int64_t limit);

}  // namespace vornel
