#include "panes/diagram_layout/one_sided.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "panes/diagram_layout/groups.h"
#include "views.h"

using namespace vornel;
using layout_test::boxes_of;
using layout_test::link;
using layout_test::view;

namespace one_sided_test {

constexpr int64_t B = 2048;

// Where a table stands in a placement made by hand: its column (0 leftmost) and its top.
struct spot_t {
    int64_t column = 0;
    int64_t y = 0;
};

// A placement of tables only, every link between adjacent columns: what place_layers would give
// for these columns and tops, without its ordering and alignment in the way.
placed_layers_t placed_by_hand(const std::vector<int64_t>& column_layers, const std::vector<box_size_t>& boxes,
                               const std::vector<spot_t>& spots, const std::vector<table_link_t>& links) {
    const int64_t n = int64_t(boxes.size()), cols = int64_t(column_layers.size());
    placed_layers_t placed;
    layer_graph_t& g = placed.graph;
    g.columns = new_array<int64_t>(cols);
    for (int64_t c = 0; c < cols; ++c) g.columns[c] = column_layers[size_t(c)];
    g.table_count = n;
    placed.y = new_array<int64_t>(n);
    for (int64_t t = 0; t < n; ++t) {
        g.node_column.push(spots[size_t(t)].column);
        g.node_height.push(boxes[size_t(t)].height);
        g.node_lane.push(-1);
        placed.y[t] = spots[size_t(t)].y;
    }
    g.column_starts = new_array<int64_t>(cols + 1);
    g.order = new_array<int64_t>(n);
    int64_t k = 0;
    for (int64_t c = 0; c < cols; ++c) {
        g.column_starts[c] = k;
        std::vector<int64_t> column;
        for (int64_t t = 0; t < n; ++t)
            if (spots[size_t(t)].column == c) column.push_back(t);
        std::stable_sort(column.begin(), column.end(),
                         [&](int64_t a, int64_t b) { return spots[size_t(a)].y < spots[size_t(b)].y; });
        for (int64_t t : column) g.order[k++] = t;
    }
    g.column_starts[cols] = k;
    g.gap_edges = new_array<growable_t<lane_edge_t>>(cols - 1);
    for (size_t i = 0; i < links.size(); ++i) {
        const table_link_t& l = links[i];
        int64_t lane = int64_t(i);
        for (size_t j = 0; j < i; ++j)
            if (links[j].to_table == l.to_table && links[j].to_row_y == l.to_row_y) {
                lane = int64_t(j);
                break;
            }
        int64_t cf = spots[size_t(l.from_table)].column, ct = spots[size_t(l.to_table)].column;
        EXPECT_EQ(cf > ct ? cf - ct : ct - cf, 1) << "links join adjacent columns here";
        lane_edge_t e;
        if (cf < ct)
            e = {l.from_table, l.from_row_y, l.to_table, l.to_row_y, lane};
        else
            e = {l.to_table, l.to_row_y, l.from_table, l.from_row_y, lane};
        g.gap_edges[cf < ct ? cf : ct].push(e);
    }
    return placed;
}

TEST(LayerTable, NextIndexForEveryNewValue) {
    base::arena_scope_t scope(base::frame_arena());
    layer_table_t table = new_layer_table(2);
    // Enough values to grow the table several times; negative and scaled values alike.
    for (int64_t round = 0; round < 2; ++round)
        for (int64_t i = 0; i < 300; ++i) EXPECT_EQ(layer_index(table, (i - 150) * B + (i % 3) - 1), i) << round;
    layer_info_t& fresh = layer_of(table, 7);
    EXPECT_EQ(table.infos.count, 301);
    EXPECT_FALSE(fresh.present);
    EXPECT_EQ(fresh.height, 0);
    EXPECT_EQ(fresh.edges.count + fresh.spans.count, 0);
}

TEST(MoveOneSided, MovesOnlyWhenAPlaceScoresBetter) {
    struct {
        const char* what;
        std::vector<int64_t> columns;
        std::vector<int64_t> heights;
        std::vector<spot_t> spots;
        std::vector<table_link_t> links;
        std::vector<int64_t> layers;
        std::vector<int64_t> after;
        int64_t moved;
    } cases[] = {
        // Leaves 0 and 1 cross. Leaf 0 takes a new column hugging its hub (0 crossings, cost 0);
        // its hub 2 is then done. Leaf 1 no longer crosses but bends: it joins that column, which
        // exists now, with its link level.
        {"crossing leaves move beside their hubs",
         {B, 0},
         {104, 104, 200, 200},
         {{1, 300}, {1, 0}, {0, 0}, {0, 300}},
         {link(0, 2), link(1, 3)},
         {0, 0, B, B},
         {B - 1, B - 1, B, B},
         2},
        {"a straight link without crossings stays",
         {B, 0},
         {200, 104},
         {{0, 0}, {1, 0}},
         {link(1, 0)},
         {B, 0},
         {B, 0},
         0},
        // Leaf 1 bends but crosses nothing: new columns are not for it, and table 2 blocks the
        // adjacent column at its level. Table 0 hangs on two columns.
        {"no new column without crossings, blocked columns, two-sided tables",
         {2 * B, B, 0},
         {200, 104, 104},
         {{1, 0}, {0, 200}, {2, 0}},
         {link(1, 0), link(0, 2)},
         {B, 2 * B, 0},
         {B, 2 * B, 0},
         0},
        // The column right of the hub holds 971: with 104 more it stays within 1.25 x 900.
        {"an adjacent column within 1.25 x the limit",
         {2 * B, B, 0},
         {104, 300, 921},
         {{0, 200}, {1, 0}, {2, 200}},
         {link(0, 1), link(1, 2, 259, 59)},
         {2 * B, B, 0},
         {0, B, 0},
         1},
        {"an adjacent column beyond 1.25 x the limit",
         {2 * B, B, 0},
         {104, 300, 922},
         {{0, 200}, {1, 0}, {2, 200}},
         {link(0, 1), link(1, 2, 259, 59)},
         {2 * B, B, 0},
         {2 * B, B, 0},
         0},
        // Two links to the hub can't both be level: the move would leave one bend, as now.
        {"a tie with the present place stays",
         {2 * B, B, 0},
         {134, 300, 104},
         {{0, 0}, {1, 0}, {2, 200}},
         {link(0, 1), link(0, 1, 89, 149), link(1, 2, 259, 59)},
         {2 * B, B, 0},
         {2 * B, B, 0},
         0},
        {"one bend instead of two moves",
         {2 * B, B, 0},
         {134, 300, 104},
         {{0, 200}, {1, 0}, {2, 200}},
         {link(0, 1), link(0, 1, 89, 149), link(1, 2, 259, 59)},
         {2 * B, B, 0},
         {0, B, 0},
         1},
    };
    for (const auto& c : cases) {
        base::arena_scope_t scope(base::frame_arena());
        std::vector<box_size_t> boxes = boxes_of(c.heights);
        placed_layers_t first = placed_by_hand(c.columns, boxes, c.spots, c.links);
        lists_t<int64_t> neighbours = neighbour_lists(int64_t(boxes.size()), view(c.links));
        std::vector<int64_t> layers = c.layers;
        EXPECT_EQ(move_one_sided(view(boxes), view(c.links), neighbours, view(layers), first, 900), c.moved) << c.what;
        EXPECT_EQ(layers, c.after) << c.what;
    }
}

TEST(LayoutGroup, NothingMovedKeepsTheFirstPlacement) {
    // A straight chain: every link level, no crossings, so nothing moves and the layout is the
    // first placement as it was.
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> boxes = boxes_of({104, 104, 104, 104});
    std::vector<table_link_t> links = {link(0, 1), link(1, 2), link(2, 3)};
    group_layout_t g = layout_group(view(boxes), view(links), 150);
    std::vector<int64_t> layers = {3 * B, 2 * B, B, 0};
    placed_layers_t first = place_layers(view(boxes), view(links), view(layers), false);
    lists_t<int64_t> neighbours = neighbour_lists(4, view(links));
    std::vector<int64_t> moved_layers = layers;
    EXPECT_EQ(move_one_sided(view(boxes), view(links), neighbours, view(moved_layers), first, 900), 0);
    for (int64_t t = 0; t < 4; ++t) {
        EXPECT_EQ(g.x[t], first.x[t]) << t;
        EXPECT_EQ(g.y[t], first.y[t]) << t;
    }
}

}  // namespace one_sided_test
