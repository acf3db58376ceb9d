// The grid search: sides, grid lines, the heap's order, the cost rules, the cell limit, the
// simple detour, and the shape of searched routes over random boxes.
#include "panes/diagram_routes/grid_search.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <vector>

namespace vornel {
namespace grid_search_test {

struct arena_test_t : ::testing::Test {
    base::arena_scope_t scope{base::frame_arena()};
};

std::vector<int64_t> to_vector(view_t<int64_t> v) {
    return std::vector<int64_t>(v.begin(), v.end());
}

using Coords = arena_test_t;

TEST_F(Coords, AddsOneMidlineOnTheTenRasterPerGap) {
    struct case_t {
        std::vector<int64_t> values;
        int64_t lo, hi;
        std::vector<int64_t> expected;
    };
    const case_t cases[] = {
        {{}, 0, 30, {0, 20, 30}},  // the multiple of 10 nearest the middle, halves up
        {{}, 0, 10, {0, 10}},      // no room
        {{}, 5, 15, {5, 10, 15}},
        {{15, 15, 5, -7, 99}, 0, 20, {0, 5, 10, 15, 20}},  // repeats and values outside dropped
        {{}, -35, -5, {-35, -20, -5}},                     // floor division below zero
        {{10, 20}, 0, 30, {0, 10, 20, 30}},                // a raster of 10 gets nothing more
    };
    for (const case_t& c : cases) {
        std::vector<int64_t> values = c.values;
        EXPECT_EQ(to_vector(coords(view_t<const int64_t>(std::span<const int64_t>(values)), c.lo, c.hi)), c.expected)
            << c.lo << " " << c.hi;
    }
}

TEST(RouteEnds, SidesFollowTheGapBetweenTheBoxes) {
    const box_rect_t a{0, 0, 100, 100};
    struct case_t {
        box_rect_t b;
        bool same;
        int64_t mode;
        route_ends_t expected;
    };
    const case_t cases[] = {
        // 30 units right of A: right side to left side.
        {{130, 0, 50, 50}, false, 0, {100, 130, 120, 110, 0, 0}},
        // 29 units: the sides by cost; left cost 0 + 129, right cost 29 + 0: both right.
        {{129, 0, 50, 50}, false, 0, {100, 179, 120, 199, 0, 1}},
        // Equal costs: both left.
        {{10, 200, 80, 50}, false, 0, {0, 10, -20, -10, 1, 0}},
        // 30 units left of A: left side to right side.
        {{-80, 0, 50, 50}, false, 0, {0, -30, -20, -10, 1, 1}},
        {{-79, 0, 50, 50}, false, 0, {0, -79, -20, -99, 1, 0}},
        // One box: both left; forced modes.
        {{0, 0, 100, 100}, true, 0, {0, 0, -20, -20, 1, 0}},
        {{300, 0, 50, 50}, false, 1, {0, 300, -20, 280, 1, 0}},
        {{300, 0, 50, 50}, false, 2, {100, 350, 120, 370, 0, 1}},
    };
    for (const case_t& c : cases) {
        const route_ends_t e = route_ends(a, c.b, c.same, c.mode);
        EXPECT_EQ(e.from_end_x, c.expected.from_end_x) << c.b.x;
        EXPECT_EQ(e.to_end_x, c.expected.to_end_x) << c.b.x;
        EXPECT_EQ(e.from_stub_x, c.expected.from_stub_x) << c.b.x;
        EXPECT_EQ(e.to_stub_x, c.expected.to_stub_x) << c.b.x;
        EXPECT_EQ(e.from_left, c.expected.from_left) << c.b.x;
        EXPECT_EQ(e.to_right, c.expected.to_right) << c.b.x;
    }
}

using Heap = arena_test_t;

TEST_F(Heap, EqualKeysFollowTheSiftRules) {
    // Keys pushed in this order; states number the pushes.
    const int64_t keys[] = {5, 5, 5, 3, 5, 4, 5};
    arena_list_t<heap_entry_t> heap;
    std::priority_queue<std::pair<int64_t, int64_t>, std::vector<std::pair<int64_t, int64_t>>,
                        bool (*)(const std::pair<int64_t, int64_t>&, const std::pair<int64_t, int64_t>&)>
        queue([](const std::pair<int64_t, int64_t>& a, const std::pair<int64_t, int64_t>& b) {
            return a.first > b.first;
        });
    for (int64_t i = 0; i < 7; ++i) {
        heap_add(heap, keys[i], i);
        queue.push({keys[i], i});
    }
    std::vector<int64_t> ours, standard;
    while (heap.count > 0) ours.push_back(heap_take(heap).state);
    while (!queue.empty()) {
        standard.push_back(queue.top().second);
        queue.pop();
    }
    // Up while the parent is strictly larger; down to the smaller child, the first on ties, while
    // it is strictly smaller.
    EXPECT_EQ(ours, (std::vector<int64_t>{3, 5, 2, 4, 1, 6, 0}));
    EXPECT_NE(ours, standard);
}

// A one-row or hand-made grid with every cell free.
route_grid_t make_grid(std::vector<int64_t>& xs, std::vector<int64_t>& ys, int64_t owner) {
    route_grid_t g;
    g.xs = view_t<int64_t>(std::span<int64_t>(xs));
    g.ys = view_t<int64_t>(std::span<int64_t>(ys));
    g.width = int64_t(xs.size());
    g.height = int64_t(ys.size());
    g.owner = owner;
    g.ok = true;
    g.blocked = new_array<uint8_t>(g.width * g.height);
    g.edge_owners = new_array<int32_t>(2 * g.width * g.height);
    g.cell_owners = new_array<int32_t>(g.width * g.height);
    return g;
}

using SearchWay = arena_test_t;

TEST_F(SearchWay, CostsOfFreeSpaceOwnAndOtherLinesAndCrossings) {
    std::vector<int64_t> xs{0, 10, 20, 30}, ys{0};
    arrow_route_t route;
    route.target_key = 4;  // owner 5
    const route_ends_t ends{0, 0, 0, 30, 0, 0};
    struct case_t {
        const char* name;
        int32_t edge_owner;                // on the three east edges
        std::vector<int64_t> owned_cells;  // cells marked with cell_owner
        int32_t cell_owner;
        int64_t cost;
    };
    const case_t cases[] = {
        {"free space: 2 per unit", 0, {}, 0, 60},
        {"own line: 1 per unit", 5, {0, 1, 2, 3}, 5, 30},
        {"another owner's line: 122 per unit and 500 per point entered", 7, {0, 1, 2, 3}, 7, 122 * 30 + 3 * 500},
        {"a shared line counts as another owner's", -1, {0, 1, 2, 3}, -1, 122 * 30 + 3 * 500},
        {"crossing another line: 500 where it crosses", 0, {2}, 7, 60 + 500},
        {"crossing one's own line costs nothing", 0, {2}, 5, 60},
    };
    search_scratch_t scratch;
    for (const case_t& c : cases) {
        route_grid_t g = make_grid(xs, ys, 5);
        for (int64_t i = 0; i < 3; ++i) g.edge_owners[2 * i] = c.edge_owner;
        for (int64_t cell : c.owned_cells) g.cell_owners[cell] = c.cell_owner;
        const search_way_t way = search_way(g, scratch, route, ends);
        ASSERT_TRUE(way.found) << c.name;
        EXPECT_EQ(way.cost, c.cost) << c.name;
        EXPECT_EQ(to_vector(way.path), (std::vector<int64_t>{0, 1, 2, 3})) << c.name;
    }
}

TEST_F(SearchWay, TurnsCostEightyAndTheGoalIsEnteredTheRightWay) {
    std::vector<int64_t> xs{0, 10}, ys{0, 10};
    arrow_route_t route;
    route.from_y = 0;
    route.to_y = 10;
    search_scratch_t scratch;
    route_grid_t g = make_grid(xs, ys, 1);
    // East, then south: one turn, and one more to face east at the goal.
    search_way_t way = search_way(g, scratch, route, {0, 0, 0, 10, 0, 0});
    ASSERT_TRUE(way.found);
    EXPECT_EQ(way.cost, 20 + 20 + 80 + 80);
    // Leaving westward from the left column: it must turn before it can go anywhere.
    way = search_way(g, scratch, route, {0, 0, 0, 0, 1, 1});
    ASSERT_TRUE(way.found);
    EXPECT_EQ(way.cost, 80 + 20 + 80);
    EXPECT_EQ(to_vector(way.path), (std::vector<int64_t>{0, 2}));
}

TEST_F(SearchWay, BlockedEndsAndWalledGoalsAreNotFound) {
    std::vector<int64_t> xs, ys;
    for (int64_t i = 0; i < 200; ++i) xs.push_back(i * 10);
    for (int64_t j = 0; j < 200; ++j) ys.push_back(j * 10);
    arrow_route_t route;
    route.from_y = 0;
    route.to_y = 1000;
    search_scratch_t scratch;
    route_grid_t g = make_grid(xs, ys, 1);
    const route_ends_t ends{0, 0, 0, 1000, 0, 0};
    // The goal (100, 100) walled in by its four neighbours.
    for (int64_t cell : {100 * 200 + 99, 100 * 200 + 101, 99 * 200 + 100, 101 * 200 + 100}) g.blocked[cell] = 1;
    search_way_t way = search_way(g, scratch, route, ends);
    EXPECT_FALSE(way.found);
    EXPECT_EQ(way.cost, 0);
    EXPECT_EQ(way.work, 50000);  // gives up after 50000 states
    g.blocked[0] = 1;
    way = search_way(g, scratch, route, ends);
    EXPECT_FALSE(way.found);
    EXPECT_EQ(way.work, 0);
}

// ---------------------------------------------------------------------------------------------
// search_routes on small hand-made diagrams
// ---------------------------------------------------------------------------------------------

struct diagram_t {
    std::vector<box_rect_t> boxes;
    std::vector<arrow_route_t> routes;
    std::vector<int64_t> listed;

    void box(int64_t x, int64_t y, int64_t w, int64_t h) { boxes.push_back({x, y, w, h}); }
    // A route from box f at from_y to box t at to_y; target keys by (box, row).
    void arrow(int64_t f, int64_t from_y, int64_t t, int64_t to_y, std::string_view name = "t") {
        arrow_route_t r;
        r.from_box = f;
        r.to_box = t;
        r.from_y = from_y;
        r.to_y = to_y;
        r.from_name = name;
        r.target_key = -1;
        for (const arrow_route_t& o : routes)
            if (o.to_box == t && o.to_y == to_y) r.target_key = o.target_key;
        if (r.target_key < 0) {
            int64_t k = 0;
            for (const arrow_route_t& o : routes) k = std::max(k, o.target_key + 1);
            r.target_key = k;
        }
        listed.push_back(int64_t(routes.size()));
        routes.push_back(r);
    }
    searched_routes_t search(int64_t budget = 1000000000, std::span<const searched_route_t> old = {},
                             bool resume = false, std::vector<uint8_t> dragged = {}, search_stats_t* stats = nullptr,
                             bool strict = false) {
        return search_routes(view_t<const box_rect_t>(std::span<const box_rect_t>(boxes)),
                             view_t<arrow_route_t>(std::span<arrow_route_t>(routes)),
                             view_t<const int64_t>(std::span<const int64_t>(listed)),
                             view_t<const uint8_t>(std::span<const uint8_t>(dragged)), old, resume, budget, stats,
                             strict);
    }
};

bool same_points(const std::vector<route_point_t>& a, const std::vector<route_point_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

std::vector<std::pair<int64_t, int64_t>> pairs(const std::vector<route_point_t>& points) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const route_point_t& p : points) out.push_back({p.x, p.y});
    return out;
}

using SearchRoutes = arena_test_t;

TEST_F(SearchRoutes, AStraightRouteBetweenFacingSides) {
    diagram_t d;
    d.box(0, 0, 100, 100);
    d.box(300, 0, 100, 100);
    d.arrow(0, 59, 1, 59);
    const searched_routes_t out = d.search();
    EXPECT_EQ(out.waits, 0);
    ASSERT_EQ(out.cache.size(), 1u);
    // End, stub, the grid points on the way (consecutive points in one line are kept), stub, end.
    const std::vector<route_point_t>& p = d.routes[0].points;
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p.front().x, 100);
    EXPECT_EQ(p[1].x, 120);
    EXPECT_EQ(p[p.size() - 2].x, 280);
    EXPECT_EQ(p.back().x, 300);
    for (const route_point_t& q : p) EXPECT_EQ(q.y, 59);
    EXPECT_FALSE(d.routes[0].searched);
    EXPECT_TRUE(same_points(out.cache[0].points, p));
    EXPECT_EQ(out.cache[0].place, (std::array<int64_t, 10>{0, 0, 100, 100, 300, 0, 100, 100, 59, 59}));
}

TEST_F(SearchRoutes, ASelfArrowTriesBothSidesAndKeepsTheLeftOnEqualCost) {
    diagram_t d;
    d.box(0, 0, 100, 200);
    d.arrow(0, 59, 0, 119);
    search_stats_t stats;
    d.search(1000000000, {}, false, {}, &stats);
    EXPECT_EQ(stats.searches, 2);
    EXPECT_EQ(d.routes[0].from_left, 1);
    EXPECT_EQ(d.routes[0].to_right, 0);
    EXPECT_EQ(d.routes[0].points.front().x, 0);
    EXPECT_EQ(d.routes[0].points.back().x, 0);

    // With a box close on the left, the right side is cheaper and wins.
    diagram_t e;
    e.box(0, 0, 100, 200);
    e.box(-45, -100, 20, 400);
    e.arrow(0, 59, 0, 119);
    e.search();
    EXPECT_EQ(e.routes[0].from_left, 0);
    EXPECT_EQ(e.routes[0].to_right, 1);
    EXPECT_EQ(e.routes[0].points.front().x, 100);
}

TEST_F(SearchRoutes, TheSpentBudgetLeavesDetoursThatWait) {
    diagram_t d;
    d.box(0, 0, 100, 100);
    d.box(300, 0, 100, 100);
    d.box(600, 0, 100, 100);
    d.arrow(0, 59, 1, 59, "a");
    d.arrow(1, 59, 2, 89, "b");
    // The first search spends the whole budget; the second waits.
    const searched_routes_t out = d.search(1);
    EXPECT_EQ(out.waits, 1);
    EXPECT_FALSE(out.cache[0].waits);
    EXPECT_TRUE(out.cache[1].waits);
    // The four-point route, from side to side.
    EXPECT_EQ(pairs(d.routes[1].points),
              (std::vector<std::pair<int64_t, int64_t>>{{400, 59}, {500, 59}, {500, 89}, {600, 89}}));
    // A resume call searches the waiting one only and keeps the other as it was.
    const std::vector<route_point_t> first = d.routes[0].points;
    search_stats_t stats;
    const searched_routes_t again = d.search(1000000, out.cache, true, {}, &stats);
    EXPECT_EQ(again.waits, 0);
    EXPECT_EQ(stats.searches, 1);
    EXPECT_TRUE(same_points(d.routes[0].points, first));
    EXPECT_GT(d.routes[1].points.size(), 4u);
}

// A strict budget stops a search where the budget ends: the route waits on its four-point route
// like the ones after it. With budget to spare it finds what the search always finds.
TEST_F(SearchRoutes, AStrictBudgetStopsASearchAtItsEnd) {
    const auto make = [] {
        diagram_t d;
        d.box(0, 0, 100, 100);
        d.box(300, 0, 100, 100);
        d.arrow(0, 59, 1, 89, "a");
        return d;
    };
    // Not strict, a budget of 1 pays for the grid and the search still runs to its goal.
    diagram_t loose = make();
    search_stats_t stats;
    EXPECT_EQ(loose.search(1, {}, false, {}, &stats).waits, 0);
    EXPECT_GT(stats.states_sum, 0);

    diagram_t cut = make();
    const searched_routes_t out = cut.search(1, {}, false, {}, nullptr, true);
    EXPECT_EQ(out.waits, 1);
    EXPECT_TRUE(out.cache[0].waits);
    EXPECT_EQ(pairs(cut.routes[0].points),
              (std::vector<std::pair<int64_t, int64_t>>{{100, 59}, {200, 59}, {200, 89}, {300, 89}}));

    diagram_t spare = make();
    EXPECT_EQ(spare.search(1000000, {}, false, {}, nullptr, true).waits, 0);
    EXPECT_TRUE(same_points(spare.routes[0].points, loose.routes[0].points));
}

TEST_F(SearchRoutes, GridsUpToOneHundredThousandCellsAreSearched) {
    // One box as tall as needed for the cell count, and horizontal lines of other routes on every
    // multiple of 10, so that every row of the area is a grid line.
    auto run = [](int64_t cells_wanted, bool extra_column, search_stats_t& stats) {
        diagram_t d;
        d.box(0, 0, 10, 100);  // height set below
        d.box(10000, 0, 10, 10);
        d.arrow(0, 50, 0, 60);
        // xs: -200 -20 -10 0 10 20 30 210 with the midlines -110 and 120, or with a line at -190
        // the midline -100 instead of -110 and one more column.
        const int64_t columns = extra_column ? 11 : 10;
        EXPECT_EQ(cells_wanted % columns, 0);
        const int64_t rows = cells_wanted / columns;
        const int64_t height = (rows - 1) * 10 - 400;
        d.boxes[0].h = height;
        for (int64_t y = -200; y <= height + 200; y += 10) {
            arrow_route_t line;
            line.from_box = 1;
            line.to_box = 1;
            line.target_key = 100;
            line.points = {{-300, y}, {300, y}};
            d.routes.push_back(line);
        }
        if (extra_column) {
            arrow_route_t line;
            line.from_box = 1;
            line.to_box = 1;
            line.target_key = 100;
            line.points = {{-190, -300}, {-190, height + 300}};
            d.routes.push_back(line);
        }
        return d.search(1000000000, {}, false, {}, &stats);
    };
    search_stats_t stats;
    searched_routes_t out = run(100000, false, stats);
    EXPECT_EQ(stats.grids, 1);
    EXPECT_EQ(stats.cells_max, 100000);
    EXPECT_EQ(out.waits, 0);
    stats = {};
    out = run(100001, true, stats);
    EXPECT_EQ(stats.grids, 0);
    EXPECT_EQ(out.waits, 0);
    EXPECT_FALSE(out.cache[0].waits);
}

TEST_F(SearchRoutes, RequestsGoDraggedFirstThenShortThenByName) {
    // Three routes of equal length from boxes named b, ab and a, and a longer one. With a budget
    // that one search spends, only the first in request order is searched.
    auto first_searched = [](std::vector<uint8_t> dragged) {
        diagram_t d;
        for (int64_t i = 0; i < 4; ++i) {
            d.box(0, i * 300, 100, 100);
            d.box(300 + (i == 3 ? 200 : 0), i * 300, 100, 100);
        }
        const char* names[] = {"b", "ab", "a", "0"};
        for (int64_t i = 0; i < 4; ++i) d.arrow(2 * i, i * 300 + 59, 2 * i + 1, i * 300 + 59, names[i]);
        const searched_routes_t out = d.search(1, {}, false, dragged);
        int64_t searched = -1;
        for (int64_t i = 0; i < 4; ++i) {
            if (out.cache[size_t(i)].waits) continue;
            EXPECT_EQ(searched, -1);
            searched = i;
        }
        return searched;
    };
    EXPECT_EQ(first_searched({}), 2);  // "a": shortest, then the smallest name
    // A drag of the longer route's target puts it first, even though no cache is given.
    EXPECT_EQ(first_searched({0, 0, 0, 0, 0, 0, 0, 1}), 3);
}

TEST_F(SearchRoutes, DetourGoesAroundTheBoxInTheWay) {
    diagram_t d;
    d.box(0, 0, 100, 100);
    d.box(600, 0, 100, 100);
    d.box(150, 0, 50, 100);
    d.arrow(0, 50, 1, 80);
    d.search(0);
    // Around the box at its upper side (equal distances take the smaller y), 20 units off.
    EXPECT_EQ(pairs(d.routes[0].points),
              (std::vector<std::pair<int64_t, int64_t>>{
                  {100, 50}, {130, 50}, {130, -20}, {220, -20}, {220, 50}, {350, 50}, {350, 80}, {600, 80}}));
}

// ---------------------------------------------------------------------------------------------
// Random boxes: every searched route is orthogonal, keeps off every other box and meets its
// boxes' sides at the row heights.
// ---------------------------------------------------------------------------------------------

using SearchProperty = arena_test_t;

TEST_F(SearchProperty, RoutesOverRandomBoxesAreOrthogonalAndKeepOffTheBoxes) {
    std::mt19937_64 random(61);
    for (int round = 0; round < 12; ++round) {
        diagram_t d;
        // Boxes in the cells of a 300-unit raster, at most 200 wide and tall: 100 free units
        // between neighbours.
        const int64_t n = 6 + int64_t(random() % 10);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t cx = int64_t(random() % 6), cy = int64_t(random() % 6);
            bool taken = false;
            for (const box_rect_t& b : d.boxes) taken = taken || (b.x / 300 == cx && b.y / 300 == cy);
            if (taken) continue;
            // Drawn last argument first, as named values: a call's argument order is the compiler's.
            const int64_t h = 80 + int64_t(random() % 120), w = 120 + int64_t(random() % 80);
            const int64_t y = cy * 300 + int64_t(random() % 20), x = cx * 300 + int64_t(random() % 20);
            d.box(x, y, w, h);
        }
        const int64_t boxes = int64_t(d.boxes.size());
        for (int64_t a = 0; a < boxes + 3; ++a) {
            const int64_t f = int64_t(random() % uint64_t(boxes)), t = int64_t(random() % uint64_t(boxes));
            const int64_t fy = d.boxes[size_t(f)].y + 59, ty = d.boxes[size_t(t)].y + 59 + (f == t ? 30 : 0);
            d.arrow(f, fy, t, ty);
        }
        search_stats_t stats;
        const searched_routes_t out = d.search(1000000000, {}, false, {}, &stats);
        EXPECT_EQ(out.waits, 0);
        for (const arrow_route_t& r : d.routes) {
            const box_rect_t& a = d.boxes[size_t(r.from_box)];
            const box_rect_t& b = d.boxes[size_t(r.to_box)];
            ASSERT_GE(r.points.size(), 2u);
            EXPECT_EQ(r.points.front().y, r.from_y);
            EXPECT_EQ(r.points.back().y, r.to_y);
            EXPECT_EQ(r.points.front().x, r.from_left ? a.x : a.x + a.w);
            EXPECT_EQ(r.points.back().x, r.to_right ? b.x + b.w : b.x);
            for (size_t k = 1; k < r.points.size(); ++k) {
                const route_point_t p = r.points[k - 1], q = r.points[k];
                EXPECT_TRUE(p.x == q.x || p.y == q.y) << "round " << round;
                // Between the stubs the route keeps 10 units off every box; the stub pieces
                // themselves only touch their own box's side.
                const int64_t margin = (k == 1 || k + 1 == r.points.size()) ? 0 : 10;
                for (size_t i = 0; i < d.boxes.size(); ++i) {
                    const box_rect_t& o = d.boxes[i];
                    const bool crosses = std::min(p.x, q.x) < o.x + o.w + margin && std::max(p.x, q.x) > o.x - margin &&
                                         std::min(p.y, q.y) < o.y + o.h + margin && std::max(p.y, q.y) > o.y - margin;
                    EXPECT_FALSE(crosses) << "round " << round << " box " << i << " piece " << k;
                }
            }
        }
        // Two runs give the same routes.
        std::vector<std::vector<route_point_t>> first;
        for (const arrow_route_t& r : d.routes) first.push_back(r.points);
        d.search();
        for (size_t i = 0; i < d.routes.size(); ++i) EXPECT_TRUE(same_points(d.routes[i].points, first[i]));
    }
}

}  // namespace
}  // namespace vornel
