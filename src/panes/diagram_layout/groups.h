// The layout of one connected group of linked tables: every table gets a layer (cycles broken
// by a depth-first search, longest paths towards the tables that point nowhere, tables with
// more referrers than targets pulled up), then a group with too many layers for the view's
// aspect is folded into a snake of columns through horizontal bands; any other group is spread
// in its layers and its columns placed by place_layers.
//
// Called by layout_boxes for every group of two or more boxes, on the UI thread. Working arrays
// live in the thread's frame arena and are given back before layout_group returns; only its
// result arrays, allocated first, stay.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

// Where the boxes of one group go, relative to the group's origin.
struct group_layout_t {
    view_t<int64_t> x;  // left edge of every box
    view_t<int64_t> y;  // top of every box
    int64_t width = 0;
    int64_t height = 0;
};

// Places a group of at least two boxes; links index the boxes (no link from a box to itself),
// aspect is the wanted width to height in percent.
group_layout_t layout_group(view_t<const box_size_t> boxes, view_t<const table_link_t> links, int64_t aspect);

// Whether layout_group wraps tall fans, evens out tall columns and moves tables linked on one
// side (on unless set otherwise on this thread): the benchmark lays the same diagrams out with
// and without them.
bool& layout_refinements();

// For every table the distinct tables linked to it either way, in order of first appearance.
lists_t<int64_t> neighbour_lists(int64_t count, view_t<const table_link_t> links);

// A layer per table: 0 for the tables whose links, once cycles are broken, point nowhere; every
// link's working direction then runs from a higher layer to a lower one.
view_t<int64_t> table_layers(int64_t count, view_t<const table_link_t> links);

struct folded_layout_t {
    group_layout_t layout;  // meaningless unless folded
    bool folded = false;
};

// Folds the layers into bands when the group has too many of them for the aspect.
folded_layout_t fold_layers(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                            const lists_t<int64_t>& neighbours, view_t<const int64_t> layers, int64_t target_width,
                            int64_t aspect, int64_t target_height);

// Lays the layers out as a snake over cols (at least 4) columns through bands stacked upwards.
group_layout_t place_folded(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                            view_t<const int64_t> layers, int64_t cols);

// Where layer goes in a fold over cols columns: its column (0 leftmost), its band (0 the bottom
// one), and its depth m in the band's own layering (cols - 1 - column).
struct fold_cell_t {
    int64_t column = 0;
    int64_t band = 0;
    int64_t depth = 0;
};
fold_cell_t fold_cell(int64_t layer, int64_t cols);

// The corridor a link between columns two or more apart runs through: corridor k lies between
// band k and band k + 1 above it, -1 under band 0. Within one band the rows' side decides: rows on
// average in the lower halves of their boxes go below the band.
int64_t fold_corridor(int64_t from_band, int64_t to_band, int64_t from_row_y, int64_t to_row_y, int64_t from_height,
                      int64_t to_height);

// The y a corridor's links run at: 50 under band 0 for corridor -1, -50 for the one above the top
// band, else the middle between band k's top and band k + 1's bottom.
int64_t corridor_y(int64_t corridor, view_t<const int64_t> band_top, view_t<const int64_t> band_height);

}  // namespace vornel
