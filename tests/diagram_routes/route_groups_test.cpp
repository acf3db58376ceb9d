// Route groups: grouping by arrows and nearness, box columns and strays, the group's blocks,
// bands and lanes, the planning order, the box test, and planned routes on generated diagrams.
#include "panes/diagram_routes/route_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram_routes/generated_diagram.h"
#include "diagram_routes/route_group_fixture.h"

namespace vornel {
namespace route_groups_test {

TEST(RouteGroups, BoxesJoinWithinHundredUnitsOfAGroup) {
    struct case_t {
        const char* name;
        std::vector<box_rect_t> boxes;
        std::vector<arrow_route_t> routes;
        std::vector<int64_t> groups;
    };
    const box_rect_t a{0, 0, 100, 100}, b{300, 0, 100, 100};
    const std::vector<case_t> cases{
        {"99 units right of the group joins", {a, b, {499, 50, 80, 80}}, {route_between(0, 1)}, {0, 0, 0}},
        {"100 units right does not", {a, b, {500, 50, 80, 80}}, {route_between(0, 1)}, {0, 0, -1}},
        {"99 units left joins", {a, b, {-179, 0, 80, 80}}, {route_between(0, 1)}, {0, 0, 0}},
        {"99 units below joins", {a, b, {150, 199, 80, 80}}, {route_between(0, 1)}, {0, 0, 0}},
        {"100 units below does not", {a, b, {150, 200, 80, 80}}, {route_between(0, 1)}, {0, 0, -1}},
        {"a joined box brings its neighbour in the next pass",
         {a, b, {499, 0, 80, 80}, {678, 0, 80, 80}},
         {route_between(0, 1)},
         {0, 0, 0, 0}},
        {"groups numbered by their first arrow",
         {a, b, {0, 2000, 100, 100}, {300, 2000, 100, 100}},
         {route_between(2, 3), route_between(1, 0)},
         {1, 1, 0, 0}},
        {"two groups that come near merge",
         {a, {0, 150, 100, 100}},
         {route_between(0, 0), route_between(1, 1)},
         {0, 0}},
        {"no arrows: no group", {a, b}, {}, {-1, -1}},
    };
    for (const case_t& c : cases) {
        scope_t scope;
        std::vector<box_rect_t> boxes = c.boxes;
        std::vector<arrow_route_t> routes = c.routes;
        std::vector<int64_t> order = place_order(boxes);
        const route_groups_t g = route_groups(view_of(boxes), view_of(routes), view_of(order));
        EXPECT_EQ(to_vector(g.group_of_box), c.groups) << c.name;
        int64_t count = 0;
        for (int64_t x : c.groups) count = std::max(count, x + 1);
        EXPECT_EQ(g.count, count) << c.name;
    }
}

TEST(RouteGroups, FindRootHalvesThePath) {
    std::vector<int64_t> parents{0, 0, 1, 2, 3};
    EXPECT_EQ(find_root(view_of(parents), 4), 0);
    EXPECT_EQ(parents, (std::vector<int64_t>{0, 0, 0, 2, 2}));
}

TEST(BoxColumns, RunsColumnsAndStrays) {
    struct case_t {
        const char* name;
        std::vector<box_rect_t> boxes;  // in place order
        std::vector<std::vector<int64_t>> columns;
        std::vector<int64_t> strays;
    };
    const std::vector<case_t> cases{
        {"overlapping x: one column", {{0, 0, 100, 50}, {50, 100, 100, 50}}, {{0, 1}}, {}},
        {"a box at the run's smallest right edge starts a run; too close, it goes",
         {{0, 0, 100, 50}, {0, 100, 100, 50}, {100, 200, 100, 50}},
         {{0, 1}},
         {2}},
        {"20 units apart: two columns", {{0, 0, 100, 50}, {120, 0, 100, 50}}, {{0}, {1}}, {}},
        {"19 units apart, equal excess: the run's box goes", {{0, 0, 100, 50}, {119, 0, 100, 50}}, {{0}}, {1}},
        {"the column's widest box has the larger excess",
         {{0, 0, 100, 50}, {0, 100, 150, 50}, {130, 0, 100, 50}},
         {{0}, {2}},
         {1}},
        {"the run's excess is larger: its first box goes",
         {{0, 0, 100, 50}, {110, 0, 100, 50}, {150, 100, 100, 50}},
         {{0}, {2}},
         {1}},
        {"a run with more boxes wins an equal excess",
         {{0, 0, 100, 50}, {110, 0, 100, 50}, {110, 100, 100, 50}},
         {{1, 2}},
         {0}},
    };
    for (const case_t& c : cases) {
        scope_t scope;
        std::vector<box_rect_t> boxes = c.boxes;
        std::vector<int64_t> order(boxes.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int64_t(i);
        const box_columns_t found = box_columns(view_of(boxes), view_of(order));
        std::vector<std::vector<int64_t>> columns;
        for (const box_column_t& col : found.columns.view()) {
            columns.push_back(to_vector(col.boxes.view()));
            EXPECT_EQ(col.x_min, boxes[size_t(col.boxes[0])].x) << c.name;
            EXPECT_EQ(col.x_max, right(view_of(boxes), col.boxes.view(), -1)) << c.name;
        }
        EXPECT_EQ(columns, c.columns) << c.name;
        EXPECT_EQ(to_vector(found.strays.view()), c.strays) << c.name;
    }
}

TEST(BoxColumns, RightLeavesOutTheSkippedBox) {
    scope_t scope;
    std::vector<box_rect_t> boxes{{0, 0, 100, 10}, {0, 0, 300, 10}, {50, 0, 100, 10}};
    std::vector<int64_t> all{0, 1, 2}, none;
    EXPECT_EQ(right(view_of(boxes), view_of(all), -1), 300);
    EXPECT_EQ(right(view_of(boxes), view_of(all), 1), 150);
    EXPECT_EQ(right(view_of(boxes), view_of(none), -1), -9223372036854775807);
}

TEST(RouteGroup, BlocksBandsAndLanes) {
    {
        group_t g;
        g.boxes = {{0, 0, 100, 100}, {20, 120, 60, 100}};  // 20 apart: their blocks meet
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.state.columns.count, 1);
        EXPECT_EQ(to_vector(g.state.lane_x), (std::vector<int64_t>{-20, 120}));
        ASSERT_EQ(g.state.columns[0].blocks.count, 1);
        EXPECT_EQ(g.state.columns[0].blocks[0].lo, -10);
        EXPECT_EQ(g.state.columns[0].blocks[0].hi, 230);
    }
    {
        group_t g;
        g.boxes = {{0, 0, 100, 100}, {20, 121, 60, 100}};  // 21 apart: two blocks
        ASSERT_TRUE(g.start());
        EXPECT_EQ(g.state.columns[0].blocks.count, 2);
    }
    {
        // A stray blocks the column it overlaps.
        group_t g;
        g.boxes = {{0, 0, 100, 100}, {110, 300, 100, 100}};
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.state.columns.count, 1);
        EXPECT_EQ(to_vector(g.state.strays.view()), (std::vector<int64_t>{1}));
        EXPECT_EQ(g.box_column, (std::vector<int64_t>{0, -1}));
        ASSERT_EQ(g.state.columns[0].blocks.count, 2);
        EXPECT_EQ(g.state.columns[0].blocks[1].lo, 290);
        EXPECT_EQ(g.state.columns[0].blocks[1].hi, 410);
    }
    {
        // Inner lanes halfway between the columns.
        group_t g;
        g.boxes = {{0, 0, 100, 100}, {200, 0, 100, 100}, {400, 0, 100, 100}, {290, 300, 20, 40}};
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.state.columns.count, 3);
        EXPECT_EQ(to_vector(g.state.lane_x), (std::vector<int64_t>{-20, 150, 355, 520}));
        EXPECT_EQ(g.state.columns[1].blocks.count, 2);
    }
}

TEST(RouteGroup, UseStreetsForRowsAcrossTheColumns) {
    struct case_t {
        const char* name;
        std::vector<int64_t> row_ys;
        int64_t columns;
        bool use_streets;
    };
    const std::vector<case_t> cases{
        {"three columns of two aligned rows", {0, 180}, 3, true},
        {"rows 80 apart", {0, 160}, 3, true},
        {"one row only", {0}, 3, false},
        {"two rows of two columns", {0, 180}, 2, false},
    };
    for (const case_t& c : cases) {
        group_t g;
        for (int64_t col = 0; col < c.columns; ++col)
            for (int64_t y : c.row_ys) g.boxes.push_back({col * 200, y, 100, 80});
        ASSERT_TRUE(g.start()) << c.name;
        EXPECT_EQ(g.state.use_streets, c.use_streets) << c.name;
        EXPECT_EQ(g.state.bands.count, int64_t(c.row_ys.size())) << c.name;
    }
}

TEST(RouteGroup, PlanningOrder) {
    const route_order_t self{9223372036854775807, 0, 0, 0, 0, "a", 0};
    const route_order_t short_one{10, 500, 0, 0, 0, "z", 1};
    const route_order_t prefix{20, 0, 0, 0, 0, "abc", 2};
    const route_order_t longer{20, 0, 0, 0, 0, "abcd", 3};
    const route_order_t other{20, 0, 0, 0, 0, "abd", 4};
    std::vector<route_order_t> records{self, other, longer, prefix, short_one};
    stable_sort(view_of(records), before);
    std::vector<int64_t> order;
    for (const route_order_t& r : records) order.push_back(r.route);
    EXPECT_EQ(order, (std::vector<int64_t>{1, 2, 3, 4, 0}));
    EXPECT_FALSE(before(prefix, prefix));
}

TEST(RouteGroup, TouchesOnlyTheInsideOfABox) {
    group_t g;
    g.boxes = {{0, 0, 100, 100}, {300, 0, 100, 100}, {150, 300, 100, 100}};
    ASSERT_TRUE(g.start());
    struct case_t {
        const char* name;
        std::vector<route_point_t> points;
        bool touches;
    };
    const std::vector<case_t> cases{
        {"along the top edge", {{-50, 0}, {450, 0}}, false},
        {"along the left edge", {{300, -50}, {300, 150}}, false},
        {"through a box", {{-50, 50}, {450, 50}}, true},
        {"down through a box", {{350, -50}, {350, 50}}, true},
        {"between the boxes", {{100, 50}, {300, 50}}, false},
        {"down through the lower box", {{200, 50}, {200, 420}}, true},
        {"ending at a box side", {{100, 50}, {125, 50}, {125, 350}, {150, 350}}, false},
    };
    for (const case_t& c : cases) {
        std::vector<route_point_t> points = c.points;
        EXPECT_EQ(touches(g.state, view_of(points)), c.touches) << c.name;
    }
}

// A route around all the columns it crosses can leave the group's reach (100 units around its
// boxes) and meet a box that is no part of the group.
TEST(RouteGroup, TouchesBoxesBeyondTheGroupWhereTheRouteLeavesItsReach) {
    scope_t scope;
    // Boxes 0 and 1 are the group; box 2 stands 150 below them.
    std::vector<box_rect_t> boxes{{0, 0, 100, 100}, {300, 0, 100, 100}, {150, 250, 100, 100}};
    std::vector<arrow_route_t> routes;
    std::vector<int64_t> group{0, 1}, box_column(3, -1), side_counts(6);
    route_group_state_t state;
    ASSERT_TRUE(
        start_group(state, view_of(boxes), view_of(routes), view_of(group), view_of(box_column), view_of(side_counts)));
    struct case_t {
        const char* name;
        std::vector<route_point_t> points;
        bool touches;
    };
    const std::vector<case_t> cases{
        {"below the group inside its reach", {{0, 50}, {-20, 50}, {-20, 180}, {420, 180}, {420, 50}, {400, 50}}, false},
        {"below the group through the box beyond",
         {{0, 50}, {-20, 50}, {-20, 300}, {420, 300}, {420, 50}, {400, 50}},
         true},
        {"below the group past the box beyond",
         {{0, 50}, {-20, 50}, {-20, 360}, {420, 360}, {420, 50}, {400, 50}},
         false},
        {"down through the box beyond", {{100, 50}, {200, 50}, {200, 400}}, true},
    };
    for (const case_t& c : cases) {
        std::vector<route_point_t> points = c.points;
        EXPECT_EQ(touches(state, view_of(points)), c.touches) << c.name;
    }
}

TEST(RouteGroup, APlannedRouteThroughAStrayGoesToTheGridSearch) {
    // Columns A and B; C is a stray (10 units right of A) reaching into the lane between them.
    scope_t scope;
    std::vector<box_rect_t> boxes{{0, 0, 100, 300}, {400, 0, 100, 400}, {110, 150, 250, 100}};
    std::vector<arrow_route_t> routes{route_between(0, 1, 50, 350, 0), route_between(0, 1, 20, 30, 1),
                                      route_between(2, 1, 200, 200, 2)};
    std::vector<int64_t> order = place_order(boxes), group_routes{0, 1, 2};
    std::vector<int64_t> box_column(3), owner_of_key(3), side_counts(6);
    arena_list_t<int64_t> unrouted;
    route_group(view_of(boxes), view_of(routes), view_of(group_routes), view_of(order), view_of(box_column),
                view_of(owner_of_key), view_of(side_counts), unrouted);
    EXPECT_EQ(box_column, (std::vector<int64_t>{0, 1, -1}));
    // The first would run down the lane through C, the third starts at the stray.
    EXPECT_EQ(to_vector(unrouted.view()), (std::vector<int64_t>{0, 2}));
    ASSERT_EQ(routes[1].points.size(), 4u);
    EXPECT_EQ(routes[1].points[1].x, 250);
    EXPECT_EQ(routes[1].points[1].y, 20);
    EXPECT_EQ(routes[1].points[2].y, 30);
}

// Planned routes on generated diagrams: every route that planning keeps passes through no box
// and starts and ends on a side of its boxes at its rows.
TEST(RouteGroup, PlannedRoutesOnGeneratedDiagramsTouchNoBox) {
    for (const bool scattered : {false, true}) {
        for (const int64_t tables : {50, 200}) {
            scope_t scope;
            generated_diagram_t d = generate_diagram(tables, uint64_t(tables) + 5, -1, scattered);
            std::vector<box_rect_t> boxes;
            for (const diagram_box_t& b : d.boxes)
                boxes.push_back(
                    {diagram_round(b.x), diagram_round(b.y), diagram_round(b.width), diagram_round(b.height)});
            std::vector<arrow_route_t> routes;
            std::vector<int64_t> all_routes;
            for (const diagram_arrow_t& a : d.arrows) {
                all_routes.push_back(int64_t(routes.size()));
                // Every row its own owner: the strictest case for lines and crossings.
                routes.push_back(route_between(a.from_box, a.to_box, diagram_round(a.from_row_y),
                                               diagram_round(a.to_row_y), int64_t(routes.size())));
                routes.back().from_name = d.boxes[size_t(a.from_box)].name;
            }
            std::vector<int64_t> order = place_order(boxes);
            std::vector<int64_t> box_column(boxes.size()), owner_of_key(routes.size()), side_counts(2 * boxes.size());
            arena_list_t<int64_t> unrouted;
            route_group(view_of(boxes), view_of(routes), view_of(all_routes), view_of(order), view_of(box_column),
                        view_of(owner_of_key), view_of(side_counts), unrouted);
            std::vector<bool> planned(routes.size(), true);
            for (int64_t r : unrouted.view()) planned[size_t(r)] = false;
            int64_t count = 0;
            for (size_t i = 0; i < routes.size(); ++i) {
                if (!planned[i]) continue;
                ++count;
                const std::vector<route_point_t>& p = routes[i].points;
                ASSERT_GE(p.size(), 2u);
                const box_rect_t& f = boxes[size_t(routes[i].from_box)];
                const box_rect_t& t = boxes[size_t(routes[i].to_box)];
                EXPECT_TRUE(p.front().x == f.x || p.front().x == f.x + f.w) << i;
                EXPECT_TRUE(p.back().x == t.x || p.back().x == t.x + t.w) << i;
                EXPECT_EQ(p.front().y, routes[i].from_y);
                EXPECT_EQ(p.back().y, routes[i].to_y);
                for (size_t k = 1; k < p.size(); ++k) {
                    EXPECT_TRUE(p[k - 1].x == p[k].x || p[k - 1].y == p[k].y) << i;
                    const int64_t xl = std::min(p[k - 1].x, p[k].x), xr = std::max(p[k - 1].x, p[k].x);
                    const int64_t yt = std::min(p[k - 1].y, p[k].y), yb = std::max(p[k - 1].y, p[k].y);
                    for (size_t b = 0; b < boxes.size(); ++b) {
                        const box_rect_t& r = boxes[b];
                        const bool inside = xl == xr ? (r.x < xl && xl < r.x + r.w && yb > r.y && yt < r.y + r.h)
                                                     : (r.y < yt && yt < r.y + r.h && xr > r.x && xl < r.x + r.w);
                        EXPECT_FALSE(inside) << "route " << i << " through box " << b;
                    }
                }
            }
            if (!scattered) {
                EXPECT_GT(count, int64_t(routes.size()) * 3 / 4) << tables;
            }
            EXPECT_GT(count, 0) << tables;
        }
    }
}

}  // namespace route_groups_test
}  // namespace vornel
