// Tables that hang on one column only, moved beside it when a second placement is better. Until
// this is built no table is moved, so layout_group keeps its first placement.
//
// Called by layout_group on the UI thread; arrays in the frame arena.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

struct placed_layers_t;

// The number of tables moved; changes layers in place.
int64_t move_one_sided(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                       const lists_t<int64_t>& neighbours, view_t<int64_t> layers, const placed_layers_t& first,
                       int64_t limit);

}  // namespace vornel
