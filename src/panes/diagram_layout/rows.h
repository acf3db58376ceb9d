// Row heights and alignment: the y of every node of a group's ordered, merged layer graph. Links
// should leave one box and enter the next at one height wherever that can be had, the nodes of
// a column keep their order with fixed least gaps, and the whole stays short. Nodes are aligned
// into blocks across columns by median neighbours, blocks are compacted along the columns, and
// blocks then slide toward their links; four passes (forward or backward over the columns,
// downward or upward along them), the best score kept.
//
// Within a pass y values are processing coordinates: in a downward pass a node's top, offsets
// from its top; in an upward pass minus (top + rounded height), offsets from the rounded
// bottom, so that walking a column in processing order always meets lower coordinates first.
//
// Caller: place_layers, on the UI thread; working arrays in the frame arena, given back.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram_layout/lanes.h"

namespace vornel {

struct row_heights_t {
    view_t<int64_t> y;  // top of every node; the topmost table at 0
    int64_t score = 0;  // height plus twice the vertical run of every gap edge
};

// The best of the four alignment passes. whole_boxes aligns box tops (or rounded bottoms)
// instead of rows.
row_heights_t row_heights(const layer_graph_t& graph, bool whole_boxes);

// One pass; y in real coordinates (tops), 0 for nodes merged away.
view_t<int64_t> align_rows(const layer_graph_t& graph, bool forward, bool upward, bool whole_boxes);

// The score of a y: the tables' height plus twice the sum of |vertical run| over the gap edges.
int64_t row_score(const layer_graph_t& graph, view_t<const int64_t> y);

// A height rounded up to a multiple of 10.
int64_t c10(int64_t height);

// An offset inside node in processing coordinates.
int64_t height_in(const growable_t<int64_t>& heights, bool upward, bool whole_boxes, int64_t node, int64_t offset);

// The least distance from node a to the node b after it in a column's processing order.
int64_t pitch(const growable_t<int64_t>& heights, int64_t table_count, int64_t a, int64_t b);

// Whether an alignment between node j and the node a it is aligned to is dropped after a
// compaction: a large gap (801 or more) at one end of it and not at the other. Slacks are the
// room before each node in its column, -1 for the first; two lane nodes always stay aligned.
bool drops_alignment(int64_t slack_a, int64_t slack_j, bool both_lanes);

// How far a block slides toward its links: the lower median of wants, held to room, in whole
// tens; 0 when that is under 10 or there is no room or nothing wanted. Sorts wants.
int64_t block_shift(view_t<int64_t> wants, int64_t room);

struct middle_record_t {
    int64_t rank = 0;
    int64_t offset = 0;
    int64_t index = -1;
};

struct middle_t {
    int64_t lower = -1;  // item index in the lists of the lower median end
    int64_t upper = -1;
};

// The lower and upper median of the node's ends by (rank of the other node, offset in it). The
// node has at least one end in the lists; scratch holds as many records as it has ends.
middle_t middle_lines(const lists_t<lane_end_t>& ends, int64_t node, view_t<const int64_t> rank,
                      const growable_t<int64_t>& heights, bool upward, bool whole_boxes,
                      view_t<middle_record_t> scratch);

}  // namespace vornel
