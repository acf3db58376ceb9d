// Tables linked on one side: once place_layers has placed a group's columns, a table whose
// neighbours all stand in one column can stand in any column beside that one without lengthening
// its links much. move_one_sided tries each such table in the adjacent column on its own side, in
// the adjacent column on the other side and, for a table with a single neighbour (its hub), in a
// new column hugging the hub; the table moves when a place scores better: fewer crossings first,
// then fewer bends (for the hugging place, the hub's other links it would sit across). It only
// changes layers and reports how many tables moved; layout_group then places the group again and
// keeps the better placement.
//
// Work is bounded by a budget of 2,000,000 comparisons (one edge against one gap's edge list costs
// that list's length); once spent, the table under examination is finished and no further one
// is looked at.
//
// Called by layout_group on the UI thread; arrays in the frame arena.
#pragma once

#include <cstdint>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/lanes.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

// An edge between two columns, with absolute heights.
struct side_edge_t {
    int64_t left_y = 0;    // the y of the end in the left column
    int64_t right_y = 0;   // the y of the end in the right column
    int64_t left = -1;     // the node at the left end, or -1
    int64_t right = -1;    // the node at the right end, or -1
    int64_t lane = 0;      // the lane of the edge, or -3 for an edge made by a move
    bool removed = false;  // the edge belongs to a table that has moved away
};

// The vertical extent of a node in its column.
struct node_span_t {
    int64_t top = 0;
    int64_t bottom = 0;  // top + the node's height
    int64_t node = -1;   // a table or a lane node
};

// What one layer value holds: the edges of the gap right of its column and what stands in it.
struct layer_info_t {
    growable_t<side_edge_t> edges;  // plus the edges made by moves
    growable_t<node_span_t> spans;
    bool present = false;  // a column of the placement, or it has received a moved table
    int64_t height = 0;    // box height + 50 summed over the layer's tables
};

// Layer values to the index of their record in infos: open addressing over slots, grown at half
// load. Records are appended, so an index stays valid while a reference may not.
struct layer_table_t {
    view_t<int64_t> keys;
    view_t<int64_t> slots;  // -1: empty
    growable_t<layer_info_t> infos;
};

layer_table_t new_layer_table(int64_t expected);

// The index of value's record; a value met for the first time gets the next index and a new
// record with empty lists, present false and height 0.
int64_t layer_index(layer_table_t& table, int64_t value);

// The record of value (see layer_index). The reference holds until the next new value.
layer_info_t& layer_of(layer_table_t& table, int64_t value);

// The number of tables moved; changes layers in place. neighbours: the distinct linked tables of
// every table; layers: scaled so that base layers are multiples of 2048; first: the placement of
// those layers; limit: the group's target height.
int64_t move_one_sided(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                       const lists_t<int64_t>& neighbours, view_t<int64_t> layers, const placed_layers_t& first,
                       int64_t limit);

}  // namespace vornel
