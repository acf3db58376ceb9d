// Lanes and column placement of one connected group's layered layout: once every table has a
// layer, place_layers turns the layers into columns (highest layer leftmost), cuts links that
// pass over columns into chains of small lane nodes, orders every column against crossings,
// merges touching lane nodes of one lane, gives every node its y and sets the columns' x from
// their widths and the vertical trunks each gap needs.
//
// Nodes 0 .. table_count - 1 are the group's tables in box order; nodes from table_count on are
// lane nodes, one per column that a link passes. A lane is one target row (to_table, to_row_y);
// every link into that row shares it. Every edge joins two adjacent columns and is filed under
// the gap between them.
//
// Callers: layout_group (whole_boxes false) and place_folded (whole_boxes true), on the UI
// thread. Every array lives in the calling thread's frame arena; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "panes/diagram/records.h"
#include "panes/diagram_layout/sort.h"

namespace vornel {

// A growable array in the frame arena: doubling, the outgrown storage stays behind until the
// arena is set back. Plain, so that arrays of them live in the arena too. Indexing is checked.
template <typename T>
struct growable_t {
    T* data = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;

    T& operator[](int64_t i) const {
        if (uint64_t(i) >= uint64_t(count)) layout_index_failure();
        return data[i];
    }
    void reserve(int64_t n) {
        if (n <= capacity) return;
        view_t<T> grown = new_raw_array<T>(n);
        if (count > 0) std::memcpy(static_cast<void*>(grown.data), data, size_t(count) * sizeof(T));
        data = grown.data;
        capacity = n;
    }
    void push(const T& item) {
        if (count == capacity) reserve(capacity < 8 ? 8 : 2 * capacity);
        data[count++] = item;
    }
    view_t<T> items() const { return {count, data}; }
    T* begin() const { return data; }
    T* end() const { return data + count; }
};

// One end of a gap edge as seen from one node: an item of the left and right end lists.
struct lane_end_t {
    int64_t node = -1;  // the node at the other end
    int64_t at = 0;     // attach offset within this node (a row's y; 9 in a lane node)
    int64_t to = 0;     // attach offset within the other node
    int64_t part = 0;   // to × 4095 / height of the other node, truncated: 0 .. 4095 inside it
};

// One link between nodes of adjacent columns, kept in the list of the gap between them.
struct lane_edge_t {
    int64_t left = -1;  // the node in the lower-numbered column
    int64_t left_at = 0;
    int64_t right = -1;  // the node in the higher-numbered column
    int64_t right_at = 0;
    int64_t lane = 0;
    int64_t left_part = 0;   // left_at × 4095 / height of left; 0 until join_nodes
    int64_t right_part = 0;  // right_at × 4095 / height of right; 0 until join_nodes
};

// The working graph: built by lane_graph, ordered by order_columns, merged by merge_lanes, read
// by row_heights. Nodes merged away keep their node entries but stand in no column and no edge.
struct layer_graph_t {
    view_t<int64_t> columns;  // distinct layer values, descending: column 0 is placed leftmost
    int64_t table_count = 0;
    growable_t<int64_t> node_column;
    growable_t<int64_t> node_height;            // box height; 18 for a lane node
    growable_t<int64_t> node_lane;              // -1 for a table
    view_t<growable_t<lane_edge_t>> gap_edges;  // list c: edges between columns c and c + 1
    lists_t<lane_end_t> left_ends;              // by node: the edges whose right is the node
    lists_t<lane_end_t> right_ends;             // by node: the edges whose left is the node
    view_t<int64_t> column_starts;              // column c is order[column_starts[c] .. column_starts[c + 1])
    view_t<int64_t> order;                      // every column's nodes top to bottom, column after column
    int64_t crossings = 0;                      // counted for the final order, before merging
};

// The result of place_layers.
struct placed_layers_t {
    layer_graph_t graph;  // after merging
    view_t<int64_t> y;    // top of every node, by node number
    view_t<int64_t> x;    // left edge of every table
    int64_t width = 0;    // x of the last column plus its width
    int64_t height = 0;   // largest y + box height over the tables
    int64_t crossings = 0;
    int64_t score = 0;  // of the row alignment chosen
};

// A link's vertical extent in a gap, for trunk_depth.
struct lane_span_t {
    int64_t lane = 0;
    int64_t y1 = 0;
    int64_t y2 = 0;
};

// Places one group: links index boxes, their row offsets lie within the boxes, layers gives
// every table's layer. The group holds at least one table.
placed_layers_t place_layers(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                             view_t<const int64_t> layers, bool whole_boxes);

// The number of vertical trunks the spans need side by side: one interval per lane, intervals
// grown by margin at both ends; intervals that only touch do not overlap.
int64_t trunk_depth(view_t<const lane_span_t> spans, int64_t margin);

// The graph before ordering: columns, nodes, gap edges and both end lists.
layer_graph_t lane_graph(view_t<const box_size_t> boxes, view_t<const table_link_t> links,
                         view_t<const int64_t> layers);

// Fills every edge's parts and rebuilds both end lists from the gap lists.
void join_nodes(layer_graph_t& graph);

// Merges each run of touching lane nodes of one lane into its top node; drops duplicate edges.
void merge_lanes(layer_graph_t& graph);

// From one column's x to the next: the column's width plus the gap its trunks need (16 per
// trunk plus 56, at least 90), rounded up to a multiple of 10.
int64_t column_step(int64_t width, int64_t depth);

}  // namespace vornel
