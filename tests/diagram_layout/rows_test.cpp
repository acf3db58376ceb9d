// Row heights and alignment: pitches, the large-slack rule, block shifts, medians, one column
// stacked, a link run straight, whole boxes aligned by top or rounded bottom, and the result
// the best of the four passes kept.
#include "panes/diagram_layout/rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "diagram_layout/views.h"
#include "panes/diagram_layout/crossings.h"

namespace rows_test {

using namespace vornel;
using layout_test::view;

// Every test sets the frame arena back at its end.
struct Rows : layout_test::ArenaTest {};

growable_t<int64_t> heights_of(std::vector<int64_t> heights) {
    growable_t<int64_t> g;
    for (int64_t h : heights) g.push(h);
    return g;
}

TEST_F(Rows, Pitches) {
    // Nodes 0 and 1 are tables, 2 and 3 lane nodes.
    growable_t<int64_t> h = heights_of({115, 110, 18, 18});
    struct case_t {
        int64_t a, b, pitch;
    };
    for (case_t c : std::vector<case_t>{{0, 1, 170}, {0, 2, 130}, {1, 0, 160}, {1, 2, 120}, {2, 0, 30}, {2, 3, 20}})
        EXPECT_EQ(pitch(h, 2, c.a, c.b), c.pitch) << c.a << " " << c.b;
    EXPECT_EQ(c10(115), 120);
    EXPECT_EQ(c10(110), 110);
    EXPECT_EQ(c10(-15), -10);
    EXPECT_EQ(height_in(h, false, false, 0, 59), 59);
    EXPECT_EQ(height_in(h, true, false, 0, 59), 61);
    EXPECT_EQ(height_in(h, true, true, 0, 59), 0);
    EXPECT_EQ(height_in(h, false, true, 0, 59), 0);
}

TEST_F(Rows, AnAlignmentWithALargeGapAtOneEndOnlyIsDropped) {
    struct case_t {
        int64_t slack_a, slack_j;
        bool lanes, dropped;
    };
    for (case_t c : std::vector<case_t>{{801, 800, false, true},
                                        {0, 801, false, true},
                                        {800, 0, false, false},
                                        {900, 801, false, false},
                                        {801, 0, true, false},    // two lane nodes stay aligned
                                        {-1, 900, false, false},  // a first node has no slack
                                        {900, -1, false, false}})
        EXPECT_EQ(drops_alignment(c.slack_a, c.slack_j, c.lanes), c.dropped) << c.slack_a << " " << c.slack_j;
}

TEST_F(Rows, BlockShifts) {
    constexpr int64_t UNLIMITED = std::numeric_limits<int64_t>::max();
    struct case_t {
        std::vector<int64_t> wants;
        int64_t room, shift;
    };
    for (const case_t& c : std::vector<case_t>{{{30, 40, 50}, 35, 30},  // the median 40, held to 35, floored to 30
                                               {{50, 30, 40}, 35, 30},
                                               {{-20, 5, 40}, 100, 0},              // median 5 is below 10
                                               {{47, 10, 90, 200}, UNLIMITED, 40},  // lower median of four
                                               {{47}, 0, 0},                        // no room
                                               {{}, UNLIMITED, 0},
                                               {{-40, -30}, UNLIMITED, 0}}) {
        std::vector<int64_t> w = c.wants;
        EXPECT_EQ(block_shift(view(w), c.room), c.shift) << c.wants.size() << " " << c.room;
    }
}

layer_graph_t placed_graph(std::vector<box_size_t> boxes, std::vector<int64_t> layers,
                           std::vector<table_link_t> links) {
    layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
    order_columns(g);
    merge_lanes(g);
    return g;
}

TEST_F(Rows, MediansOfFourEndsAreTheMiddleTwo) {
    // Table 4 on the right links to tables 0 .. 3 on the left, rows 59 and 89 alternating.
    std::vector<box_size_t> boxes(5, {100, 110});
    std::vector<int64_t> layers = {1, 1, 1, 1, 0};
    std::vector<table_link_t> links = {{4, 3, 59, 59}, {4, 1, 59, 89}, {4, 0, 59, 59}, {4, 2, 59, 59}};
    layer_graph_t g = lane_graph(view(boxes), view(links), view(layers));
    std::vector<int64_t> rank = {0, 1, 2, 3, 0};
    std::vector<middle_record_t> scratch(8);
    middle_t m = middle_lines(g.left_ends, 4, view(rank), g.node_height, false, false, view(scratch));
    EXPECT_EQ(g.left_ends.items[size_t(m.lower)].node, 1);
    EXPECT_EQ(g.left_ends.items[size_t(m.upper)].node, 2);
    std::vector<table_link_t> three(links.begin(), links.begin() + 3);
    layer_graph_t h = lane_graph(view(boxes), view(three), view(layers));
    m = middle_lines(h.left_ends, 4, view(rank), h.node_height, false, false, view(scratch));
    EXPECT_EQ(m.lower, m.upper);
    EXPECT_EQ(h.left_ends.items[size_t(m.lower)].node, 1);
}

TEST_F(Rows, AlignmentLeavingALargeGapIsDroppedInAPass) {
    // Column 0: A (1000 high), B; column 1: C, D, E. A-C and B-D align; B must stand 1050 down
    // below A, which leaves 890 free above D and none above B: the alignment is dropped, D
    // moves back up under C, and E below leaves it no room to slide toward B.
    layer_graph_t g = placed_graph({{100, 1000}, {100, 110}, {100, 110}, {100, 110}, {100, 110}}, {1, 1, 0, 0, 0},
                                   {{0, 2, 59, 59}, {1, 3, 59, 59}});
    ASSERT_EQ(g.order[0], 0);
    ASSERT_EQ(g.order[3], 3);
    view_t<int64_t> y = align_rows(g, true, false, false);
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[2], 0);
    EXPECT_EQ(y[1], 1050);
    EXPECT_EQ(y[3], 160);
    EXPECT_EQ(y[4], 320);
}

TEST_F(Rows, OneColumnStacksWithFiftyBetween) {
    layer_graph_t g = placed_graph({{100, 110}, {100, 140}, {100, 80}}, {0, 0, 0}, {});
    for (bool forward : {true, false})
        for (bool upward : {true, false}) {
            view_t<int64_t> y = align_rows(g, forward, upward, false);
            int64_t top = std::min({y[0], y[1], y[2]});
            std::vector<int64_t> tops = {y[0] - top, y[1] - top, y[2] - top};
            std::sort(tops.begin(), tops.end());
            EXPECT_EQ(tops[1] - tops[0], g.node_height[g.order[0]] + 50);
        }
    row_heights_t r = row_heights(g, false);
    int64_t first = g.order[0], second = g.order[1], third = g.order[2];
    EXPECT_EQ(r.y[size_t(first)], 0);
    EXPECT_EQ(r.y[size_t(second)], g.node_height[first] + 50);
    EXPECT_EQ(r.y[size_t(third)], r.y[size_t(second)] + g.node_height[second] + 50);
    EXPECT_EQ(r.score, 110 + 140 + 80 + 100);
}

TEST_F(Rows, ALinkBetweenAdjacentTablesRunsStraight) {
    // Row 89 of table 0 to row 59 of table 1: table 0 sits 30 above.
    layer_graph_t g = placed_graph({{100, 140}, {100, 110}}, {1, 0}, {{0, 1, 89, 59}});
    row_heights_t r = row_heights(g, false);
    EXPECT_EQ(r.y[1] - r.y[0], 30);
    EXPECT_EQ(std::min(r.y[0], r.y[1]), 0);
    EXPECT_EQ(r.score, 30 + 110);  // the link's share is 0
}

TEST_F(Rows, WholeBoxesAlignTopsDownwardAndRoundedBottomsUpward) {
    layer_graph_t g = placed_graph({{100, 140}, {100, 105}}, {1, 0}, {{0, 1, 89, 59}});
    view_t<int64_t> down = align_rows(g, true, false, true);
    EXPECT_EQ(down[0], down[1]);
    view_t<int64_t> up = align_rows(g, true, true, true);
    EXPECT_EQ(up[0] + 140, up[1] + 110);  // 105 rounds up to 110
}

}  // namespace
