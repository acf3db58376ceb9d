// Planned routes: free heights, streets and tries, crossings in the lanes, the choice of sides,
// and committing and lifting routes.
#include "panes/diagram_routes/planned_routes.h"

#include <gtest/gtest.h>

#include <vector>

#include "diagram_routes/route_group_fixture.h"

namespace vornel {
namespace planned_routes_test {

TEST(PlannedRoutes, HeightFreeKeepsOffBlocksAndOtherOwnersLines) {
    scope_t scope;
    box_column_t column;
    column.blocks.push({100, 200});
    column.lines.push({300, 1, 1});
    column.lines.push({400, 2, 0});  // lifted: inactive
    struct case_t {
        const char* name;
        int64_t y, owner;
        bool free;
    };
    const std::vector<case_t> cases{
        {"inside a block", 150, 0, false},
        {"on a block's top edge", 100, 0, true},
        {"on a block's bottom edge", 200, 0, true},
        {"7 below another owner's line", 307, 0, false},
        {"8 below it", 308, 0, true},
        {"7 above it", 293, 0, false},
        {"8 above it", 292, 0, true},
        {"the owner's own line", 300, 1, true},
        {"an inactive line", 400, 0, true},
    };
    for (const case_t& c : cases) EXPECT_EQ(height_free(column, c.y, c.owner), c.free) << c.name;
}

TEST(PlannedRoutes, GapsNarrowByHalfTheirHeightUpToTen) {
    scope_t scope;
    struct case_t {
        const char* name;
        std::vector<height_range_t> list;
        int64_t wanted;
        street_t street;
    };
    const std::vector<case_t> cases{
        {"15 units: margin 7, one unit left", {{0, 100}, {115, 200}}, 50, {107, 107, 108, true}},
        {"0 units: never open", {{0, 100}, {100, 200}}, 100, {100, 100, 100, false}},
        {"1 unit: margin 0", {{0, 100}, {101, 200}}, 150, {101, 100, 101, true}},
        {"wide: margin 10, wanted kept", {{0, 100}, {300, 400}}, 150, {150, 110, 290, true}},
        {"overlapping: closed though its range is not empty", {{0, 100}, {90, 200}}, 150, {95, 95, 95, false}},
    };
    for (const case_t& c : cases) {
        std::vector<height_range_t> list = c.list;
        const street_t s = gap_at(view_of(list), 0, c.wanted);
        EXPECT_EQ(s.y, c.street.y) << c.name;
        EXPECT_EQ(s.lo, c.street.lo) << c.name;
        EXPECT_EQ(s.hi, c.street.hi) << c.name;
        EXPECT_EQ(s.open, c.street.open) << c.name;
    }
}

TEST(PlannedRoutes, TriesKeepTheEightCheapest) {
    arrow_route_t route = route_between(0, 1, 100, 100);
    route_tries_t tries;
    // Costs 2 |y - 100|, away |y - 100|; equal tries keep their order.
    for (int64_t y : {140, 90, 110, 130, 120, 105, 150, 160, 95}) add_try(tries, route, 100, y);
    ASSERT_EQ(tries.count, 8);
    std::vector<int64_t> ys;
    for (int64_t i = 0; i < tries.count; ++i) ys.push_back(tries.tries[i].y);
    EXPECT_EQ(ys, (std::vector<int64_t>{105, 95, 90, 110, 120, 130, 140, 150}));
    add_try(tries, route, 100, 200);  // would land ninth: dropped
    EXPECT_EQ(tries.tries[7].y, 150);
}

TEST(PlannedRoutes, CrossingRules) {
    struct case_t {
        const char* name;
        lane_entry_t p, e;
        bool cross;
    };
    const std::vector<case_t> cases{
        {"through pieces that swap order", {0, 10, 30}, {0, 20, 20}, true},
        {"through pieces in order", {0, 10, 30}, {0, 20, 40}, false},
        {"through pieces sharing an end height", {0, 10, 30}, {0, 10, 40}, false},
        {"a left turn over the through piece's left end", {0, 10, 30}, {1, 0, 20}, true},
        {"a right turn spans the right end", {0, 10, 30}, {2, 20, 40}, true},
        {"a right turn not spanning the right end", {0, 10, 30}, {2, 0, 20}, false},
        {"the turn first", {1, 0, 20}, {0, 10, 30}, true},
        {"turns on one side interleaving", {1, 0, 20}, {1, 10, 30}, true},
        {"nested turns", {1, 0, 30}, {1, 10, 20}, false},
        {"turns on opposite sides", {1, 0, 20}, {2, 10, 30}, false},
    };
    for (const case_t& c : cases) EXPECT_EQ(pieces_cross(c.p, c.e), c.cross) << c.name;
}

// Two boxes side by side: column 0 at 0..100, column 1 at 300..300 + width.
void two_columns(group_t& g, int64_t width) {
    g.boxes = {{0, 0, 100, 100}, {300, 200, width, 100}};
    g.routes = {route_between(0, 1, 50, 250)};
}

TEST(PlannedRoutes, AMatesCrossingIsPaidOnce) {
    group_t g;
    two_columns(g, 100);
    ASSERT_TRUE(g.start());
    g.number_routes({0}, 2);
    g.state.lane_entries[1].push({0, 250, 50, 1, 0});
    lane_piece_t p;
    p.kind = 0, p.y1 = 50, p.y2 = 250, p.lane = 1;
    const int64_t budget = g.state.crossing_budget;
    EXPECT_EQ(route_crossings(g.state, {1, &p}, 0), 1);
    EXPECT_EQ(g.state.crossing_budget, budget - 1);
    // The owner's own piece in the lane already crosses it there.
    mates_of(g.state, 1, 0).push({0, 40, 240, 0, 0});
    EXPECT_EQ(route_crossings(g.state, {1, &p}, 0), 0);
    // Unless it lies apart from this one's heights.
    mates_of(g.state, 1, 0).clear();
    mates_of(g.state, 1, 0).push({0, 260, 300, 0, 0});
    EXPECT_EQ(route_crossings(g.state, {1, &p}, 0), 1);
    // Spent budget: nothing is counted.
    g.state.crossing_budget = 0;
    EXPECT_EQ(route_crossings(g.state, {1, &p}, 0), 0);
}

TEST(PlannedRoutes, AnAlternativeMayBeUpTo400Longer) {
    // The natural route crosses a piece in the middle lane; entering the target on its right
    // saves that crossing and is width + 40 longer; leaving the source on its left crosses a turn.
    for (const int64_t width : {360, 361}) {
        group_t g;
        two_columns(g, width);
        ASSERT_TRUE(g.start());
        g.number_routes({0}, 2);
        g.state.lane_entries[1].push({0, 250, 50, 1, 0});
        g.state.lane_entries[0].push({2, 100, 300, 1, 0});
        const planned_route_t natural = plan_route(g.state, g.routes[0], 0, 1, 0);
        const planned_route_t around = plan_route(g.state, g.routes[0], 0, 1, 1);
        EXPECT_EQ(natural.crossings, 1);
        EXPECT_EQ(around.crossings, 0);
        EXPECT_EQ(around.length - natural.length, width + 40);
        choose_route(g.state, 0);
        EXPECT_EQ(g.state.chosen[0].from_side, 1);
        EXPECT_EQ(g.state.chosen[0].to_side, width == 360 ? 1 : 0) << width;
    }
}

TEST(PlannedRoutes, TheSameColumnTakesTheSideOfTheBoxesCentre) {
    // Equal crossings and no side counts: the mean centre of the two boxes against the
    // column's centre (100).
    struct case_t {
        int64_t x;
        int64_t side;
    };
    for (const case_t c : {case_t{49, 0}, case_t{50, 0}, case_t{51, 1}}) {
        group_t g;
        g.boxes = {{0, 0, 200, 100}, {c.x, 200, 100, 100}};
        g.routes = {route_between(0, 1, 50, 250)};
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.state.columns.count, 1);
        g.number_routes({0}, 1);
        choose_route(g.state, 0);
        const planned_route_t& chosen = g.state.chosen[0];
        EXPECT_EQ(chosen.from_side, c.side) << c.x;
        EXPECT_EQ(chosen.to_side, c.side) << c.x;
        // Both ends in one lane: a single piece, no pass.
        EXPECT_EQ(chosen.pieces.count, 1);
        EXPECT_EQ(chosen.passes.count, 0);
        EXPECT_EQ(chosen.pieces[0].kind, c.side == 0 ? 2 : 1);
    }
}

TEST(PlannedRoutes, StreetScanTriesTheNearestLatticePointThenLowerThenHigher) {
    struct case_t {
        std::vector<int64_t> lines;  // another owner's lines in the passed column
        int64_t y;
    };
    const std::vector<case_t> cases{{{}, 198}, {{198}, 206}, {{198, 213}, 190}};
    for (const case_t& c : cases) {
        group_t g;
        g.boxes = {{0, 0, 100, 100}, {200, 0, 100, 100}, {400, 0, 100, 100}};
        g.routes = {route_between(0, 2, 200, 200)};
        ASSERT_TRUE(g.start());
        g.number_routes({0}, 2);
        g.state.bands.clear();
        g.state.bands.push({0, 100});
        g.state.bands.push({300, 400});
        for (int64_t y : c.lines) g.state.columns[1].lines.push({y, 1, 1});
        const route_plan_t plan = make_route_plan(g.state, g.routes[0], 1, 0);
        ASSERT_EQ(plan.span, 1);
        const int64_t budget = g.state.clear_budget;
        const street_scan_t scan = scan_streets(g.state, g.routes[0], 0, plan, 0, 1, 200);
        EXPECT_TRUE(scan.found);
        EXPECT_EQ(scan.y, c.y);
        EXPECT_EQ(budget - g.state.clear_budget, int64_t(c.lines.size()) + 1);
    }
}

TEST(PlannedRoutes, OneOwnerSharesHeightsAndLanes) {
    // Two routes into one row from boxes at one height: the second runs on the first's line
    // and crosses nothing; from another owner it must keep 8 units away.
    for (const int64_t second_owner : {0, 1}) {
        group_t g;
        g.boxes = {{0, 0, 100, 100}, {0, 150, 100, 100}, {200, 0, 100, 300}, {400, 0, 100, 300}};
        g.routes = {route_between(0, 3, 50, 60), route_between(1, 3, 200, 60)};
        ASSERT_TRUE(g.start());
        g.number_routes({0, second_owner}, 2);
        choose_route(g.state, 0);
        choose_route(g.state, 1);
        const planned_route_t& a = g.state.chosen[0];
        const planned_route_t& b = g.state.chosen[1];
        EXPECT_EQ(b.crossings, 0);
        ASSERT_EQ(a.passes.count, 1);
        ASSERT_EQ(b.passes.count, 1);
        if (second_owner == 0) {
            EXPECT_EQ(b.passes[0].y, a.passes[0].y);
            ASSERT_EQ(g.state.columns[1].lines.count, 1);
            EXPECT_EQ(g.state.columns[1].lines[0].count, 2);
        } else {
            EXPECT_GE(std::abs(b.passes[0].y - a.passes[0].y), 8);
        }
        // Lifting withdraws the pieces and the line.
        lift_route(g.state, 1);
        lift_route(g.state, 0);
        for (const auto& lane : g.state.lane_entries) EXPECT_EQ(lane.count, 0);
        for (const column_line_t& l : g.state.columns[1].lines.view()) EXPECT_EQ(l.count, 0);
    }
}

}  // namespace
}  // namespace vornel
