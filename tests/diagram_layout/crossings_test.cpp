// Crossing reduction: the effort by size, the spread of start tables, lane nodes put in the
// middle, the side that swap_gain skips, edges of one lane never crossing, and the crossing
// count against a brute-force count of crossing edge pairs on random layered graphs.
#include "panes/diagram_layout/crossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "diagram_layout/views.h"

namespace crossings_test {

using namespace vornel;
using layout_test::view;

// Every test sets the frame arena back at its end.
struct Crossings : layout_test::ArenaTest {};

TEST_F(Crossings, EffortBySize) {
    struct case_t {
        int64_t n, restarts, sweeps, passes;
    };
    for (case_t c : std::vector<case_t>{{1, 16, 12, 3},
                                        {100, 16, 12, 3},
                                        {375, 16, 12, 3},
                                        {400, 15, 12, 3},
                                        {2000, 3, 12, 3},
                                        {2001, 2, 12, 3},
                                        {3000, 2, 12, 3},
                                        {3001, 2, 6, 1},
                                        {100000, 2, 6, 1}}) {
        crossing_effort_t e = crossing_effort(c.n);
        EXPECT_EQ(e.restarts, c.restarts) << c.n;
        EXPECT_EQ(e.sweeps, c.sweeps) << c.n;
        EXPECT_EQ(e.passes, c.passes) << c.n;
    }
}

TEST_F(Crossings, SixteenRestartsStepThroughEightEvenStarts) {
    for (int64_t r = 0; r < 16; ++r) EXPECT_EQ(start_table(40, r, 16), 40 * (r / 2) / 8) << r;
    EXPECT_EQ(start_table(7, 15, 16), 6);
    EXPECT_EQ(start_table(5, 2, 3), 2);  // 5 × 1 / 2
}

TEST_F(Crossings, LaneNodesGoBeforeTheMiddleTable) {
    // Tables are 0 .. 9, lane nodes 10 and up.
    struct case_t {
        std::vector<int64_t> in, out;
    };
    for (const case_t& c : std::vector<case_t>{
             {{0, 10, 1, 11, 2}, {0, 10, 11, 1, 2}},  // A x B y C: lanes before table number 1
             {{10, 0, 11, 1}, {0, 10, 11, 1}},
             {{0, 1, 2, 3, 12}, {0, 1, 12, 2, 3}},
             {{12, 0}, {12, 0}},
             {{0, 1, 2}, {0, 1, 2}},
             {{11, 10}, {11, 10}},
         }) {
        std::vector<int64_t> nodes = c.in;
        lane_in_middle(view(nodes), 10);
        EXPECT_EQ(nodes, c.out);
    }
}

TEST_F(Crossings, InversionsCountStrictlyDescendingPairs) {
    struct case_t {
        std::vector<int64_t> values;
        int64_t count;
    };
    for (const case_t& c :
         std::vector<case_t>{{{}, 0}, {{5}, 0}, {{2, 1}, 1}, {{1, 1, 1}, 0}, {{3, 2, 1}, 3}, {{1, 3, 2, 3, 0}, 5}}) {
        std::vector<int64_t> v = c.values;
        EXPECT_EQ(inversions(view(v)), c.count);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

// Tables of one box size in the given layers; links given as (from, to) between rows 59.
layer_graph_t graph_of(std::vector<int64_t> layers, std::vector<table_link_t> links) {
    std::vector<box_size_t> boxes(layers.size(), {100, 110});
    return lane_graph(view(boxes), view(links), view(layers));
}

TEST_F(Crossings, SwapGainSkipsASideOfMoreThan4096Pairs) {
    // Left column: tables 0 .. 129; right column: u = 130, v = 131. u has 65 left ends from
    // the lower tables, v 64 from the upper ones: putting v above u would save every pair.
    for (int64_t v_ends : {64, 63}) {
        std::vector<int64_t> layers(132, 1);
        layers[130] = layers[131] = 0;
        std::vector<table_link_t> links;
        for (int64_t t = 0; t < 65; ++t) links.push_back({130, 65 + t, 59, 59 + 30 * (t % 2)});
        for (int64_t t = 0; t < v_ends; ++t) links.push_back({131, t, 59, 59});
        layer_graph_t g = graph_of(layers, links);
        std::vector<int64_t> position(size_t(g.node_column.count));
        for (int64_t t = 0; t < 130; ++t) position[size_t(t)] = t;
        int64_t gain = swap_gain(g, view(position), 130, 131);
        // 65 × 64 = 4160 pairs: the side is skipped.
        EXPECT_EQ(gain, v_ends == 64 ? 0 : 65 * 63);
    }
}

// Fills the graph's order column by column in the given node order.
void set_order(layer_graph_t& g, const std::vector<int64_t>& nodes) {
    int64_t columns = int64_t(g.columns.count);
    g.column_starts = new_array<int64_t>(columns + 1);
    g.order = new_array<int64_t>(int64_t(nodes.size()));
    int64_t k = 0;
    for (int64_t c = 0; c < columns; ++c) {
        g.column_starts[size_t(c)] = k;
        for (int64_t n : nodes)
            if (g.node_column[n] == c) g.order[size_t(k++)] = n;
    }
    g.column_starts[size_t(columns)] = k;
}

TEST_F(Crossings, EdgesOfOneLaneNeverCross) {
    // Tables 0, 1 left; 2, 3 right. 0 → 3 and 1 → 2 cross; 0 → 2 row 59 and 1 → 2 row 59 share a
    // lane and cross each other's other edges only.
    layer_graph_t g = graph_of({1, 1, 0, 0}, {{0, 3, 59, 59}, {1, 2, 59, 59}});
    set_order(g, {0, 1, 2, 3});
    EXPECT_EQ(count_order_crossings(g), 1);
    layer_graph_t same = graph_of({1, 1, 0, 0}, {{0, 2, 89, 59}, {1, 2, 59, 59}});
    set_order(same, {1, 0, 2, 3});
    EXPECT_EQ(count_order_crossings(same), 0);
}

TEST_F(Crossings, OrderingRemovesAvoidableCrossings) {
    // A ladder drawn crossed: every restart finds the straight order.
    layer_graph_t g =
        graph_of({2, 2, 2, 1, 1, 1, 0, 0, 0},
                 {{0, 5, 59, 59}, {1, 4, 59, 59}, {2, 3, 59, 59}, {3, 8, 59, 59}, {4, 7, 59, 59}, {5, 6, 59, 59}});
    order_columns(g);
    EXPECT_EQ(g.crossings, 0);
    EXPECT_EQ(g.crossings, count_order_crossings(g));
    layer_graph_t one = graph_of({0}, {});
    order_columns(one);
    EXPECT_EQ(one.crossings, 0);
    ASSERT_EQ(one.order.count, 1);
}

TEST_F(Crossings, ALaneHangsInTheMiddleOfAFanIntoOneRow) {
    // Tables 1, 2, 3 (column 1) and table 4 (column 2) all link to row 59 of table 0 (column 0):
    // one lane, whose node in column 1 ends up before the middle of the three tables.
    layer_graph_t g = graph_of({2, 1, 1, 1, 0}, {{1, 0, 59, 59}, {2, 0, 59, 59}, {3, 0, 59, 59}, {4, 0, 59, 59}});
    ASSERT_EQ(g.node_column.count, 6);
    order_columns(g);
    EXPECT_EQ(g.crossings, 0);
    ASSERT_EQ(g.column_starts[2] - g.column_starts[1], 4);
    EXPECT_EQ(g.order[g.column_starts[1] + 1], 5);
}

// Positions as the ordering defines them, written out independently: touching lane nodes of
// one lane share one.
std::vector<int64_t> positions(const layer_graph_t& g) {
    std::vector<int64_t> pos(size_t(g.node_column.count), -1);
    for (int64_t c = 0; c + 1 < g.column_starts.count; ++c) {
        int64_t p = -1;
        for (int64_t i = g.column_starts[c]; i < g.column_starts[c + 1]; ++i) {
            int64_t n = g.order[size_t(i)];
            int64_t above = i > g.column_starts[c] ? g.order[size_t(i - 1)] : -1;
            bool shared = above >= g.table_count && n >= g.table_count && g.node_lane[n] == g.node_lane[above];
            if (!shared) ++p;
            pos[size_t(n)] = p;
        }
    }
    return pos;
}

int64_t brute_force_crossings(const layer_graph_t& g) {
    std::vector<int64_t> pos = positions(g);
    int64_t count = 0;
    for (const growable_t<lane_edge_t>& gap : g.gap_edges) {
        for (int64_t i = 0; i < gap.count; ++i)
            for (int64_t j = i + 1; j < gap.count; ++j) {
                const lane_edge_t& a = gap[i];
                const lane_edge_t& b = gap[j];
                if (a.lane == b.lane) continue;
                int64_t al = pos[size_t(a.left)] * 4096 + a.left_part;
                int64_t bl = pos[size_t(b.left)] * 4096 + b.left_part;
                int64_t ar = pos[size_t(a.right)] * 4096 + a.right_part;
                int64_t br = pos[size_t(b.right)] * 4096 + b.right_part;
                if ((al < bl && ar > br) || (al > bl && ar < br)) ++count;
            }
    }
    return count;
}

TEST_F(Crossings, CountEqualsBruteForceOnRandomLayeredGraphs) {
    std::mt19937_64 random(135);
    auto draw = [&](int64_t n) { return int64_t(random() % uint64_t(n)); };
    for (int round = 0; round < 200; ++round) {
        base::arena_scope_t round_scope(base::frame_arena());
        int64_t tables = 2 + draw(30);
        int64_t layer_count = 2 + draw(5);
        std::vector<int64_t> layers;
        std::vector<box_size_t> boxes;
        for (int64_t t = 0; t < tables; ++t) {
            layers.push_back(draw(layer_count));
            boxes.push_back({100, 80 + 30 * draw(5)});
        }
        std::vector<table_link_t> links;
        int64_t link_count = draw(3 * tables);
        for (int64_t i = 0; i < link_count; ++i) {
            int64_t a = draw(tables), b = draw(tables);
            if (layers[size_t(a)] == layers[size_t(b)]) continue;
            // Few target rows, so that lanes gather several links.
            links.push_back({a, b, 59 + 30 * draw(2), 59 + 30 * draw(2)});
        }
        layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
        std::vector<int64_t> nodes(size_t(g.node_column.count));
        for (size_t n = 0; n < nodes.size(); ++n) nodes[n] = int64_t(n);
        std::shuffle(nodes.begin(), nodes.end(), random);
        set_order(g, nodes);
        EXPECT_EQ(count_order_crossings(g), brute_force_crossings(g)) << "round " << round;
        order_columns(g);
        EXPECT_EQ(g.crossings, brute_force_crossings(g)) << "round " << round;
    }
}

TEST_F(Crossings, LaneGroupsCountRunsOfOneLane) {
    // Tables 0 (column 0) and 1 (column 1) link to row 59 of table 2 (column 3): one lane, with
    // lane nodes 4 (column 1) and 5 (column 2) from table 0 and 6 (column 2) from table 1.
    layer_graph_t g = graph_of({3, 2, 0, 1}, {{0, 2, 59, 59}, {1, 2, 59, 59}});
    ASSERT_EQ(g.node_column.count, 7);
    ASSERT_EQ(g.node_column[5], 2);
    ASSERT_EQ(g.node_column[6], 2);
    set_order(g, {0, 1, 4, 5, 6, 3, 2});
    EXPECT_EQ(count_lane_groups(g), 2);
    set_order(g, {0, 1, 4, 5, 3, 6, 2});
    EXPECT_EQ(count_lane_groups(g), 3);
}

}  // namespace
