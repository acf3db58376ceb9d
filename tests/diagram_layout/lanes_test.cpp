// Lanes and column placement: lane nodes cut into long links and shared per lane and column,
// their attach parts, merging touching lane nodes, trunk depth, the column steps, links inside
// one column, and random graphs with cycles, duplicate and same-layer links going through the
// whole placement without a bounds failure.
#include "panes/diagram_layout/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "diagram_layout/views.h"
#include "panes/diagram_layout/crossings.h"

namespace lanes_test {

using namespace vornel;
using layout_test::view;

// Every test sets the frame arena back at its end.
struct LaneGraph : layout_test::ArenaTest {};

int64_t lane_nodes(const layer_graph_t& g) {
    return g.node_column.count - g.table_count;
}

TEST_F(LaneGraph, OneTableIsOneColumnAtZero) {
    std::vector<box_size_t> boxes = {{170, 134}};
    std::vector<int64_t> layers = {0};
    placed_layers_t p = place_layers(view(boxes), {}, view(layers), false);
    ASSERT_EQ(p.graph.columns.count, 1);
    EXPECT_TRUE(p.graph.gap_edges.empty());
    EXPECT_EQ(p.x[0], 0);
    EXPECT_EQ(p.y[0], 0);
    EXPECT_EQ(p.width, 170);
    EXPECT_EQ(p.height, 134);
    EXPECT_EQ(p.crossings, 0);
}

TEST_F(LaneGraph, AdjacentLinkMakesNoLaneNodeAndLongLinkAChainAtPart2047) {
    // Layers 3, 2, 1, 0: table 0 in column 0, table 3 in column 3.
    std::vector<box_size_t> boxes = {{100, 110}, {100, 110}, {100, 110}, {100, 110}};
    std::vector<int64_t> layers = {3, 2, 1, 0};
    {
        std::vector<table_link_t> links = {{0, 1, 59, 89}};
        layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
        EXPECT_EQ(lane_nodes(g), 0);
        ASSERT_EQ(g.gap_edges[0].count, 1);
        const lane_edge_t& e = g.gap_edges[0][0];
        EXPECT_EQ(e.left, 0);
        EXPECT_EQ(e.right, 1);
        // A row at 59 in a box 110 high: 59 × 4095 / 110 truncated.
        EXPECT_EQ(e.left_part, 2196);
        EXPECT_EQ(e.right_part, 89 * 4095 / 110);
    }
    std::vector<table_link_t> links = {{0, 3, 59, 89}};
    layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
    ASSERT_EQ(lane_nodes(g), 2);
    for (int64_t n = 4; n < 6; ++n) {
        EXPECT_EQ(g.node_height[n], 18);
        EXPECT_EQ(g.node_lane[n], 0);
    }
    EXPECT_EQ(g.node_column[4], 1);
    EXPECT_EQ(g.node_column[5], 2);
    // Gap 0: table 0 to the first lane node; gap 1: lane to lane; gap 2: lane node to table 3.
    const lane_edge_t& first = g.gap_edges[0][0];
    EXPECT_EQ(first.right, 4);
    EXPECT_EQ(first.right_at, 9);
    EXPECT_EQ(first.right_part, 2047);
    const lane_edge_t& middle = g.gap_edges[1][0];
    EXPECT_EQ(middle.left_part, 2047);
    EXPECT_EQ(middle.right_part, 2047);
    const lane_edge_t& last = g.gap_edges[2][0];
    EXPECT_EQ(last.left, 5);
    EXPECT_EQ(last.right, 3);
    EXPECT_EQ(last.right_at, 89);
    // End lists mirror the edges.
    ASSERT_EQ(list_of(g.left_ends, 4).count, 1);
    EXPECT_EQ(list_of(g.left_ends, 4)[0].node, 0);
    EXPECT_EQ(list_of(g.left_ends, 4)[0].at, 9);
    EXPECT_EQ(list_of(g.left_ends, 4)[0].to, 59);
    EXPECT_EQ(list_of(g.left_ends, 4)[0].part, 2196);
    ASSERT_EQ(list_of(g.right_ends, 0).count, 1);
    EXPECT_EQ(list_of(g.right_ends, 0)[0].part, 2047);
}

TEST_F(LaneGraph, LinksIntoOneRowShareAChainPerColumnAndMergeWhereTheyTouch) {
    // Tables 0 and 1 in column 0, table 2 in column 1, table 3 (the target) in column 3; table
    // 4 alone in column 2.
    std::vector<box_size_t> boxes(5, {100, 110});
    std::vector<int64_t> layers = {6, 6, 4, 0, 2};
    {
        std::vector<table_link_t> links = {{0, 3, 59, 59}, {1, 3, 89, 59}};
        layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
        EXPECT_EQ(lane_nodes(g), 2);  // one chain through columns 1 and 2, shared
        EXPECT_EQ(g.gap_edges[0].count, 2);
    }
    // From columns 0 and 1: two chains, both with a node in column 2; merged when touching.
    std::vector<table_link_t> links = {{0, 3, 59, 59}, {2, 3, 59, 59}};
    layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
    EXPECT_EQ(lane_nodes(g), 3);
    order_columns(g);
    int64_t c2 = g.column_starts[2];
    ASSERT_EQ(g.column_starts[3] - c2, 3);
    // Fewer lane groups win among orders without crossings: the two lane nodes touch.
    EXPECT_EQ(count_lane_groups(g), 2);
    merge_lanes(g);
    EXPECT_EQ(g.column_starts[3] - g.column_starts[2], 2);
    // The two edges into the target became one; the merged-away node stands in no edge.
    EXPECT_EQ(g.gap_edges[2].count, 1);
    int64_t kept = -1;
    for (int64_t i = g.column_starts[2]; i < g.column_starts[3]; ++i)
        if (g.order[size_t(i)] >= g.table_count) kept = g.order[size_t(i)];
    EXPECT_EQ(list_of(g.left_ends, kept).count, 2);
    EXPECT_EQ(list_of(g.right_ends, kept).count, 1);
}

TEST_F(LaneGraph, TrunkDepthByLaneAndMargin) {
    struct case_t {
        std::vector<lane_span_t> spans;
        int64_t margin;
        int64_t depth;
    };
    std::vector<case_t> cases = {
        {{}, 0, 0},
        {{{0, 0, 10}, {1, 10, 20}}, 0, 1},  // touching intervals do not overlap
        {{{0, 0, 10}, {1, 10, 20}}, 8, 2},
        {{{0, 0, 10}, {0, 30, 40}, {1, 15, 20}}, 0, 2},  // one lane spans 0 to 40
        {{{0, 10, 0}, {0, 20, 5}}, 0, 1},                // one lane is one interval, either way up
        {{{0, 5, 5}, {1, 5, 5}}, 8, 0},                  // straight across: no trunk
        {{{0, 0, 100}, {1, 10, 90}, {2, 20, 80}}, 0, 3},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(trunk_depth(view(c.spans), c.margin), c.depth) << c.spans.size() << " " << c.margin;
}

TEST_F(LaneGraph, ColumnSteps) {
    struct case_t {
        int64_t width, depth, step;
    };
    for (case_t c :
         std::vector<case_t>{{200, 0, 290}, {200, 2, 290}, {200, 3, 310}, {195, 0, 290}, {201, 0, 300}, {200, 5, 340}})
        EXPECT_EQ(column_step(c.width, c.depth), c.step) << c.width << " " << c.depth;

    // The placement itself: a 200 wide column then one link straight across.
    std::vector<box_size_t> boxes = {{200, 110}, {150, 110}};
    std::vector<int64_t> layers = {1, 0};
    std::vector<table_link_t> links = {{0, 1, 59, 59}};
    placed_layers_t p = place_layers(view(boxes), view(links), view(layers), false);
    EXPECT_EQ(p.x[0], 0);
    EXPECT_EQ(p.x[1], 290);
    EXPECT_EQ(p.width, 440);
    EXPECT_EQ(p.y[0], p.y[1]);
}

TEST_F(LaneGraph, LinkInsideOneColumnIsFiledAfterItOrLeftOutInTheLast) {
    std::vector<box_size_t> boxes = {{100, 110}, {100, 110}, {100, 110}};
    std::vector<int64_t> layers = {1, 1, 0};
    std::vector<table_link_t> links = {{0, 1, 59, 89}, {2, 2, 59, 89}};
    layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
    ASSERT_EQ(g.gap_edges.count, 1);
    ASSERT_EQ(g.gap_edges[0].count, 1);
    EXPECT_EQ(g.gap_edges[0][0].left, 1);  // the target is the left end
    EXPECT_EQ(g.gap_edges[0][0].right, 0);
    placed_layers_t p = place_layers(view(boxes), view(links), view(layers), false);
    EXPECT_EQ(p.x[2], p.x[0] + 190);
}

TEST_F(LaneGraph, MisuseIsFatal) {
    std::vector<box_size_t> boxes = {{100, 110}, {100, 0}};
    std::vector<int64_t> layers = {1, 0};
    std::vector<table_link_t> outside = {{0, 2, 59, 59}};
    EXPECT_DEATH(lane_graph(view(boxes), view(outside), view(layers)),
                 "A layout link names a table outside its group.");
    std::vector<table_link_t> into_flat = {{0, 1, 59, 0}};
    EXPECT_DEATH(lane_graph(view(boxes), view(into_flat), view(layers)), "A layout node has no height.");
    std::vector<int64_t> one_layer = {1};
    EXPECT_DEATH(lane_graph(view(boxes), {}, view(one_layer)), "Every table of a group needs a layer.");
    growable_t<int64_t> grown;
    grown.push(5);
    EXPECT_DEATH(grown[1], "A layout array was indexed outside its bounds.");
}

// Random groups: layers drawn by hand so that links run both ways, inside one column and over
// many columns; cycles, duplicates and self links included.
TEST_F(LaneGraph, RandomGraphsPlaceWithinBounds) {
    std::mt19937_64 random(62);
    auto draw = [&](int64_t n) { return int64_t(random() % uint64_t(n)); };
    for (int round = 0; round < 300; ++round) {
        base::arena_scope_t round_scope(base::frame_arena());
        int64_t tables = 1 + draw(round < 250 ? 12 : 60);
        int64_t layer_range = 1 + draw(8);
        std::vector<box_size_t> boxes;
        std::vector<int64_t> layers;
        for (int64_t t = 0; t < tables; ++t) {
            int64_t rows = 1 + draw(6);
            boxes.push_back({100 + 10 * draw(15), 50 + 30 * rows});
            layers.push_back(draw(layer_range) * (draw(4) == 0 ? 1 : 2048));
        }
        std::vector<table_link_t> links;
        int64_t link_count = draw(3 * tables + 1);
        for (int64_t i = 0; i < link_count; ++i) {
            int64_t a = draw(tables), b = draw(tables);
            table_link_t l = {a, b, 59 + 30 * draw((boxes[size_t(a)].height - 50) / 30),
                              59 + 30 * draw((boxes[size_t(b)].height - 50) / 30)};
            links.push_back(l);
            if (draw(5) == 0) links.push_back(l);                                 // duplicate
            if (draw(5) == 0) links.push_back({b, a, l.to_row_y, l.from_row_y});  // cycle
        }
        bool whole = draw(2) == 0;
        placed_layers_t p = place_layers(view(boxes), view(links), view(layers), whole);
        ASSERT_EQ(p.x.count, tables);
        EXPECT_GE(p.crossings, 0);
        // The topmost table at 0, columns from x 0 rightwards, every node in order once, and
        // the tables of one column in their order without overlapping.
        const layer_graph_t& g = p.graph;
        int64_t top = p.y[0];
        for (int64_t t = 0; t < tables; ++t) {
            top = std::min(top, p.y[t]);
            EXPECT_EQ(p.x[t] == 0, g.node_column[t] == 0);
            for (int64_t u = 0; u < tables; ++u) {
                if (g.node_column[u] > g.node_column[t]) {
                    EXPECT_GT(p.x[u], p.x[t]);
                }
            }
        }
        EXPECT_EQ(top, 0);
        std::vector<int64_t> seen(size_t(g.node_column.count));
        for (int64_t n : g.order) ++seen[size_t(n)];
        for (int64_t t = 0; t < tables; ++t) EXPECT_EQ(seen[size_t(t)], 1);
        bool inside = false;
        for (const growable_t<lane_edge_t>& gap : g.gap_edges)
            for (const lane_edge_t& e : gap.items())
                if (g.node_column[e.left] == g.node_column[e.right]) inside = true;
        for (int64_t c = 0; c + 1 < g.column_starts.count; ++c) {
            int64_t above = -1;
            for (int64_t i = g.column_starts[c]; i < g.column_starts[c + 1]; ++i) {
                int64_t n = g.order[size_t(i)];
                if (n >= g.table_count) continue;
                if (above >= 0) {
                    EXPECT_GE(p.y[size_t(n)], p.y[size_t(above)] + boxes[size_t(above)].height)
                        << "round " << round << " inside " << inside;
                }
                above = n;
            }
        }
    }
}

}  // namespace
