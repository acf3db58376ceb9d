// Trunk lanes: trunks by owner, kind and overlap, tracks by the 16-unit rule, spacing and x in
// the lanes, tiers, cycles split or dropped, and the range-maximum tree.
#include "panes/diagram_routes/trunk_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "diagram_routes/route_group_fixture.h"

namespace vornel {
namespace trunk_lanes_test {

TEST(RangeMaxTree, MatchesAnArrayUnderRandomRaisesAndQueries) {
    std::mt19937_64 random(11);
    for (const int64_t leaves : {1, 2, 8, 64}) {
        scope_t scope;
        range_max_tree_t tree = make_range_max_tree(leaves);
        std::vector<int64_t> model(size_t(leaves), 0);
        for (int step = 0; step < 400; ++step) {
            int64_t a = int64_t(random() % uint64_t(leaves)), b = int64_t(random() % uint64_t(leaves));
            if (a > b) std::swap(a, b);
            if (random() % 2 == 0) {
                const int64_t v = int64_t(random() % 50);
                range_raise(tree, a, b, v);
                for (int64_t i = a; i <= b; ++i) model[size_t(i)] = std::max(model[size_t(i)], v);
            } else {
                const int64_t expected = *std::max_element(model.begin() + a, model.begin() + b + 1);
                ASSERT_EQ(range_max(tree, a, b), expected) << leaves << " " << a << ".." << b;
            }
        }
    }
}

// A group of two columns, 0..100 and 200..300: lane 0 left of x 0, lane 1 between (100 wide),
// lane 2 right of x 300. Pieces are put straight into a lane.
struct lane_t : group_t {
    lane_t() {
        boxes = {{0, 0, 100, 100}, {200, 0, 100, 100}};
        EXPECT_TRUE(start());
        state.owner_count = 1000;
    }
    int64_t piece(int64_t lane, int64_t kind, int64_t y1, int64_t y2, int64_t owner) {
        lane_piece_t p;
        p.kind = kind, p.y1 = y1, p.y2 = y2, p.owner = owner, p.lane = lane;
        p.piece = state.pieces.count;
        p.x1 = p.x2 = -12345;
        p.lane_slot = state.lane_entries[lane].count;
        state.lane_entries[lane].push({kind, y1, y2, owner, p.piece});
        state.pieces.push(p);
        return p.piece;
    }
    int64_t x(int64_t piece) { return state.pieces[piece].x1; }
};

TEST(TrunkLanes, TrunksTracksAndPlaces) {
    {
        lane_t l;  // level passes only: nothing written
        const int64_t a = l.piece(1, 0, 50, 50, 0), b = l.piece(1, 0, 80, 80, 1);
        arena_list_t<trunk_t> trunks;
        place_trunks(l.state, 1, &trunks);
        EXPECT_EQ(trunks.count, 0);
        EXPECT_EQ(l.x(a), -12345);
        EXPECT_EQ(l.x(b), -12345);
    }
    {
        lane_t l;  // one owner's overlapping pieces share one trunk and one x
        const int64_t a = l.piece(1, 0, 10, 100, 0), b = l.piece(1, 0, 50, 150, 0), c = l.piece(1, 0, 20, 120, 1);
        arena_list_t<trunk_t> trunks;
        place_trunks(l.state, 1, &trunks);
        EXPECT_EQ(trunks.count, 2);
        EXPECT_EQ(l.x(a), l.x(b));
        EXPECT_NE(l.x(a), l.x(c));
    }
    for (const int64_t apart : {16, 15}) {
        lane_t l;  // 16 apart share a track, 15 apart do not
        const int64_t a = l.piece(1, 0, 0, 100, 0), b = l.piece(1, 0, 100 + apart, 200, 1);
        place_trunks(l.state, 1);
        EXPECT_EQ(l.x(a) == l.x(b), apart == 16) << apart;
    }
    {
        lane_t l;  // a single trunk: at lane_x, 20 units outside in the outer lanes
        const int64_t a = l.piece(0, 2, 10, 50, 0), b = l.piece(1, 0, 10, 50, 0), c = l.piece(2, 1, 10, 50, 0);
        for (int64_t lane = 0; lane < 3; ++lane) place_trunks(l.state, lane);
        EXPECT_EQ(l.x(a), -20);
        EXPECT_EQ(l.x(b), 150);
        EXPECT_EQ(l.x(c), 320);
        EXPECT_EQ(to_vector(l.state.lane_x), (std::vector<int64_t>{-20, 150, 320}));
    }
}

TEST(TrunkLanes, TracksSpreadTwoToSixteenApart) {
    // The middle lane is 100 wide (width 60): 5 tracks 15 apart, 2 at most 16, 40 at least 2.
    for (const auto& [count, spacing] : {std::pair<int64_t, int64_t>{5, 15}, {2, 16}, {40, 2}}) {
        lane_t l;
        std::vector<int64_t> pieces;
        for (int64_t i = 0; i < count; ++i) pieces.push_back(l.piece(1, 0, 0, 100 + i, i));
        place_trunks(l.state, 1);
        std::vector<int64_t> xs;
        for (int64_t p : pieces) xs.push_back(l.x(p));
        std::sort(xs.begin(), xs.end());
        for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], spacing) << count;
        // Centred between the columns.
        EXPECT_EQ(xs.front(), floor_div(100 + 200 - (xs.back() - xs.front()), 2)) << count;
    }
}

TEST(TrunkLanes, TurnsStandOutermost) {
    lane_t l;
    const int64_t left_short = l.piece(1, 1, 0, 50, 0), left_long = l.piece(1, 1, 0, 100, 1);
    const int64_t right_short = l.piece(1, 2, 0, 50, 2), right_long = l.piece(1, 2, 0, 100, 3);
    const int64_t through = l.piece(1, 0, 0, 100, 4);
    place_trunks(l.state, 1);
    EXPECT_LT(l.x(left_short), l.x(left_long));
    EXPECT_LT(l.x(left_long), l.x(through));
    EXPECT_LT(l.x(through), l.x(right_long));
    EXPECT_LT(l.x(right_long), l.x(right_short));
}

TEST(TrunkLanes, ACycleSplitsATrunkOrDropsItsRules) {
    {
        // Each meets the left side where the other meets the right side.
        lane_t l;
        const int64_t a = l.piece(1, 0, 100, 200, 0), b = l.piece(1, 0, 200, 100, 1);
        arena_list_t<trunk_t> trunks;
        place_trunks(l.state, 1, &trunks);
        EXPECT_EQ(trunks.count, 3);
        const lane_piece_t& split = l.state.pieces[b];
        ASSERT_TRUE(split.split);
        EXPECT_EQ(split.split_y, 150);  // the middle of the widest gap
        EXPECT_FALSE(l.state.pieces[a].split);
        // The left part (the left-side height 200) stands left of the other trunk, the right
        // part right of it.
        EXPECT_LT(split.x1, l.x(a));
        EXPECT_LT(l.x(a), split.x2);
    }
    {
        // No room for a jog: the rules into one trunk are dropped.
        lane_t l;
        const int64_t a = l.piece(1, 0, 100, 101, 0), b = l.piece(1, 0, 101, 100, 1);
        arena_list_t<trunk_t> trunks;
        place_trunks(l.state, 1, &trunks);
        EXPECT_EQ(trunks.count, 2);
        EXPECT_FALSE(l.state.pieces[a].split);
        EXPECT_FALSE(l.state.pieces[b].split);
        EXPECT_NE(l.x(a), l.x(b));
    }
}

TEST(TrunkLanes, UpTo48TrunksAreReorderedToCrossFewerEnds) {
    // X's ends cross Y's run three times when X stands left (the first order, by mean left
    // height), once when Y does. Left turns far below fill the lane up.
    for (const int64_t fillers : {46, 47}) {
        lane_t l;
        const int64_t x = l.piece(1, 0, 100, 300, 0);
        l.piece(1, 0, 250, 260, 0);
        const int64_t y = l.piece(1, 0, 150, 400, 1);
        for (int64_t i = 0; i < fillers; ++i) l.piece(1, 1, 10000 + 100 * i, 10010 + 100 * i, 100 + i);
        arena_list_t<trunk_t> trunks;
        place_trunks(l.state, 1, &trunks);
        ASSERT_EQ(trunks.count, fillers + 2);
        if (trunks.count <= 48) {
            EXPECT_LT(l.x(y), l.x(x));
        } else {
            EXPECT_LT(l.x(x), l.x(y));
        }
    }
}

// Random lanes: no two trunks whose ranges come within 16 units share a track, by order or, in
// a crowded lane between rows, by height.
TEST(TrunkLanes, NearTrunksNeverShareATrack) {
    std::mt19937_64 random(5);
    for (int round = 0; round < 60; ++round) {
        lane_t l;
        l.state.use_streets = round % 2 == 1;
        const int64_t n = 1 + int64_t(random() % 30);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t y1 = int64_t(random() % 40) * 8, y2 = int64_t(random() % 40) * 8;
            const int64_t owner = int64_t(random() % 6);  // first: a call's argument order is the compiler's
            l.piece(1, int64_t(random() % 3), y1, y2, owner);
        }
        arena_list_t<trunk_t> trunks;
        place_trunks(l.state, 1, &trunks);
        for (int64_t i = 0; i < trunks.count; ++i) {
            EXPECT_GE(trunks[i].track, 1);
            for (int64_t j = i + 1; j < trunks.count; ++j) {
                const trunk_t &a = trunks[i], &b = trunks[j];
                const bool near = a.y_max > b.y_min - 16 && a.y_min < b.y_max + 16;
                EXPECT_FALSE(near && a.track == b.track) << "round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace vornel
