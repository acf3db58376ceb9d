// Crossing reduction: the order of the nodes within every column of a group's layered layout.
// A budget of restarts, each a depth-first start order improved by alternating barycentre
// sweeps and adjacent transpositions; the best order seen is kept (fewest crossings, then
// fewest lane groups). At the end, lane nodes go into the middle of runs of tables that hang on
// one point. Crossings are counted exactly per gap as inversions of packed end keys; edges of
// one lane never count as crossing each other.
//
// Within a column every node has a position: lane nodes of one lane that touch share one, so
// lanes that will be merged add neither crossings nor places. Where an end lies in its column
// is its attach key, position × 4096 + part.
//
// Caller: place_layers, on the UI thread; working arrays in the frame arena, given back.
#pragma once

#include <cstdint>
#include <span>

#include "panes/diagram_layout/lanes.h"

namespace vornel {

// Fills the graph's column_starts, order and crossings.
void order_columns(layer_graph_t& graph);

// How hard order_columns tries for a graph of n nodes plus gap edges.
struct crossing_effort_t {
    int64_t restarts = 0;  // 6000 / n, held to 2 .. 16
    int64_t sweeps = 0;    // per restart
    int64_t passes = 0;    // transpose passes after every sweep
};
crossing_effort_t crossing_effort(int64_t n);

// The start table of restart r of R: restarts 2k and 2k + 1 share one, spread evenly.
int64_t start_table(int64_t table_count, int64_t r, int64_t restarts);

// The crossings of the graph's current order (column_starts and order must be filled), leaving
// out pairs of edges of one lane.
int64_t count_order_crossings(const layer_graph_t& graph);

// The number of pairs i < j with values[i] > values[j]; reorders values.
int64_t inversions(view_t<int64_t> values);

// The crossings saved by putting v above u in their column: over the left and then the right
// ends, skipping a side on which u has no end or the two have more than 4096 pairs of ends.
int64_t swap_gain(const layer_graph_t& graph, view_t<const int64_t> position, int64_t u, int64_t v);

// A list holding tables and lane nodes becomes the tables in their order with every lane node
// inserted before the middle table (number floor(t / 2)); other lists are left alone.
void lane_in_middle(view_t<int64_t> nodes, int64_t table_count);

// Lane nodes of the graph's current order that do not directly follow one of their own lane.
int64_t count_lane_groups(const layer_graph_t& graph);

}  // namespace vornel
