// The routing driver: paths, hops, bundles, the budget with resume, the cache during a drag, the
// steps of a drag from the kept routing, and the shape of every route on generated diagrams.
#include "panes/diagram_routes/route_arrows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "diagram_routes/generated_diagram.h"

namespace vornel {
namespace route_arrows_test {

// ---------------------------------------------------------------------------------------------
// Hops
// ---------------------------------------------------------------------------------------------

diagram_arrow_t arrow_through(std::vector<diagram_point_t> points, int64_t to_box, float to_row_y) {
    diagram_arrow_t a;
    a.points = std::move(points);
    a.to_box = to_box;
    a.to_row_y = to_row_y;
    return a;
}

// A vertical arrow at x from y top to y bottom, into a box of its own.
diagram_arrow_t vertical(float x, float top, float bottom, int64_t to_box = 9) {
    return arrow_through({{x, top}, {x, bottom}}, to_box, bottom);
}

TEST(ArrowCrossings, HopsKeepOffSegmentEndsAndMergeWhenClose) {
    struct case_t {
        const char* name;
        std::vector<diagram_point_t> horizontal;
        std::vector<diagram_arrow_t> others;
        std::vector<int64_t> segments;
        std::vector<float> positions;
    };
    const std::vector<diagram_point_t> rightward{{0, 100}, {100, 100}};
    const case_t cases[] = {
        {"6 units from the start: no hop", rightward, {vertical(6, 50, 150)}, {}, {}},
        {"6.5 units: a hop", rightward, {vertical(6.5f, 50, 150)}, {0}, {6.5f}},
        {"6 units from the end: no hop", rightward, {vertical(94, 50, 150)}, {}, {}},
        {"12 apart: one hop", rightward, {vertical(40, 50, 150), vertical(52, 50, 150)}, {0}, {40}},
        {"12.5 apart: two", rightward, {vertical(40, 50, 150), vertical(52.5f, 50, 150)}, {0, 0}, {40, 52.5f}},
        {"exactly top + 1: none", rightward, {vertical(50, 99, 150)}, {}, {}},
        {"just inside top + 1", rightward, {vertical(50, 98.5f, 150)}, {0}, {50}},
        {"exactly bottom - 1: none", rightward, {vertical(50, 20, 101)}, {}, {}},
        {"leftward: in the direction of travel",
         {{300, 100}, {0, 100}},
         {vertical(100, 50, 150), vertical(200, 50, 150)},
         {0, 0},
         {200, 100}},
        {"into the same row: never", rightward, {arrow_through({{50, 50}, {50, 150}}, 3, 100)}, {}, {}},
        {"the same box, another row: a hop", rightward, {arrow_through({{50, 50}, {50, 150}}, 3, 130)}, {0}, {50}},
        {"on the third segment",
         {{0, 0}, {0, 100}, {100, 100}, {100, 200}, {200, 200}},
         {vertical(150, 150, 250)},
         {3},
         {150}},
    };
    for (const case_t& c : cases) {
        std::vector<diagram_arrow_t> arrows{arrow_through(c.horizontal, 3, 100)};
        for (const diagram_arrow_t& o : c.others) arrows.push_back(o);
        arrows[0].crossing_segments = {7};  // recomputed, not added to
        add_arrow_crossings(arrows);
        EXPECT_EQ(arrows[0].crossing_segments, c.segments) << c.name;
        EXPECT_EQ(arrows[0].crossing_positions, c.positions) << c.name;
        for (size_t i = 1; i < arrows.size(); ++i) EXPECT_TRUE(arrows[i].crossing_segments.empty()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Bundles
// ---------------------------------------------------------------------------------------------

std::vector<shared_arrow_segment_t> bundles_of(const std::vector<diagram_arrow_t>& arrows) {
    std::vector<const diagram_arrow_t*> listed;
    for (const diagram_arrow_t& a : arrows) listed.push_back(&a);
    std::vector<shared_arrow_segment_t> out;
    find_shared_arrow_segments(listed, out);
    return out;
}

diagram_arrow_t path(std::vector<diagram_point_t> points, float hue = -1) {
    diagram_arrow_t a;
    a.points = std::move(points);
    a.hue = hue;
    return a;
}

TEST(SharedSegments, BundlesCountOverlapsAndStopShortOfEndPoints) {
    struct case_t {
        const char* name;
        std::vector<diagram_arrow_t> arrows;
        std::vector<std::array<float, 5>> expected;  // x1, y1, x2, y2, count
    };
    const case_t cases[] = {
        {"50 shared units ending at an end point",
         {path({{0, 0}, {100, 0}}), path({{50, -40}, {50, 0}, {100, 0}, {100, 40}})},
         {{50, 0, 90, 0, 2}}},
        {"20 units between two end points: nothing", {path({{0, 0}, {100, 0}}), path({{80, 0}, {200, 0}})}, {}},
        {"21 units between two end points: one unit",
         {path({{0, 0}, {100, 0}}), path({{79, 0}, {200, 0}})},
         {{89, 0, 90, 0, 2}}},
        {"four arrows count as three",
         {path({{0, -50}, {0, 0}, {100, 0}, {100, 50}}), path({{0, -60}, {0, 0}, {100, 0}, {100, 60}}),
          path({{0, -70}, {0, 0}, {100, 0}, {100, 70}}), path({{0, -80}, {0, 0}, {100, 0}, {100, 80}})},
         {{0, -50, 0, 0, 3}, {100, 0, 100, 50, 3}, {0, 0, 100, 0, 3}}},
        {"2, 3, then 2",
         {path({{0, 0}, {300, 0}}), path({{0, 0}, {300, 0}}), path({{100, 0}, {200, 0}})},
         {{10, 0, 90, 0, 2}, {110, 0, 190, 0, 3}, {210, 0, 290, 0, 2}}},
        {"vertical pieces, and lines that differ share nothing",
         {path({{5, 0}, {5, 100}}), path({{5, 30}, {5, 80}}), path({{6, 0}, {6, 100}})},
         {{5, 40, 5, 70, 2}}},
    };
    for (const case_t& c : cases) {
        const std::vector<shared_arrow_segment_t> got = bundles_of(c.arrows);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x1, c.expected[i][0]) << c.name << " " << i;
            EXPECT_EQ(got[i].y1, c.expected[i][1]) << c.name << " " << i;
            EXPECT_EQ(got[i].x2, c.expected[i][2]) << c.name << " " << i;
            EXPECT_EQ(got[i].y2, c.expected[i][3]) << c.name << " " << i;
            EXPECT_EQ(float(got[i].count), c.expected[i][4]) << c.name << " " << i;
        }
    }
}

TEST(SharedSegments, ABundleTakesTheHueOfTheFirstPieceInLineOrder) {
    const std::vector<shared_arrow_segment_t> got =
        bundles_of({path({{50, 0}, {100, 0}}, 40), path({{0, 0}, {200, 0}}, 200)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hue, 200);
    EXPECT_EQ(got[0].x1, 60);
    EXPECT_EQ(got[0].x2, 90);
}

TEST(SharedSegments, IsEndFindsExactPointsOnly) {
    base::arena_scope_t scope(base::frame_arena());
    const std::vector<diagram_point_t> ends{{0, 5}, {0, 9}, {3, 1}, {7, 7}};
    const view_t<const diagram_point_t> v{std::span<const diagram_point_t>(ends)};
    EXPECT_TRUE(is_end(v, 0, 9));
    EXPECT_TRUE(is_end(v, 7, 7));
    EXPECT_FALSE(is_end(v, 0, 7));
    EXPECT_FALSE(is_end(v, 8, 0));
    EXPECT_FALSE(is_end(view_t<const diagram_point_t>{}, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// route_arrows on diagrams
// ---------------------------------------------------------------------------------------------

struct diagram_t : generated_diagram_t {
    route_arrows_result_t route(bool resume = false, int64_t budget = 500000, std::vector<uint8_t> dragged = {}) {
        return route_arrows(boxes, arrows, dragged, &cache, resume, budget);
    }
    std::vector<std::vector<diagram_point_t>> paths() const {
        std::vector<std::vector<diagram_point_t>> out;
        for (const diagram_arrow_t& a : arrows) out.push_back(a.points);
        return out;
    }
};

bool same_path(const std::vector<diagram_point_t>& a, const std::vector<diagram_point_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

diagram_t generated(int64_t tables, uint64_t seed, bool scattered = false) {
    diagram_t d;
    static_cast<generated_diagram_t&>(d) = generate_diagram(tables, seed, -1, scattered);
    return d;
}

// Every path has two or more points, axis-parallel pieces, no repeated or collinear corners,
// and starts and ends on a side of its boxes at the row heights.
void expect_route_shapes(const diagram_t& d) {
    for (size_t i = 0; i < d.arrows.size(); ++i) {
        const diagram_arrow_t& a = d.arrows[i];
        const diagram_box_t& f = d.boxes[size_t(a.from_box)];
        const diagram_box_t& t = d.boxes[size_t(a.to_box)];
        ASSERT_GE(a.points.size(), 2u) << i;
        const diagram_point_t first = a.points.front(), last = a.points.back();
        // Boxes and rows are rounded to whole units.
        EXPECT_EQ(first.y, float(diagram_round(a.from_row_y))) << i;
        EXPECT_EQ(last.y, float(diagram_round(a.to_row_y))) << i;
        const float fx = float(diagram_round(f.x)), fw = float(diagram_round(f.width));
        const float tx = float(diagram_round(t.x)), tw = float(diagram_round(t.width));
        EXPECT_TRUE(first.x == fx || first.x == fx + fw) << i;
        EXPECT_TRUE(last.x == tx || last.x == tx + tw) << i;
        for (size_t k = 1; k < a.points.size(); ++k) {
            const diagram_point_t p = a.points[k - 1], q = a.points[k];
            EXPECT_TRUE(p.x == q.x || p.y == q.y) << i;
            if (a.points.size() > 2) {
                EXPECT_FALSE(p.x == q.x && p.y == q.y) << i;
            }
            if (k >= 2) {
                const diagram_point_t o = a.points[k - 2];
                EXPECT_FALSE((o.x == p.x && p.x == q.x) || (o.y == p.y && p.y == q.y)) << i << " at " << k;
            }
        }
    }
}

TEST(RouteArrows, NoArrowsEmptiesTheCache) {
    diagram_t d;
    d.box(0, 0, 100, 100);
    d.cache.resize(3);
    const route_arrows_result_t r = d.route();
    EXPECT_TRUE(d.cache.empty());
    EXPECT_EQ(r.searched, 0);
}

TEST(RouteArrows, PathsKeepOnlyCorners) {
    diagram_t d;
    d.box(0, 0, 100, 200);
    d.box(300.4f, 0, 100, 200);
    d.box(300, 400, 100, 200);
    d.arrow(0, 0, 1, 0);  // straight across
    d.arrow(0, 2, 2, 1);  // down and across
    d.arrow(2, 3, 2, 3);  // a row to itself: a path of zero length
    d.name_boxes();
    d.route();
    expect_route_shapes(d);
    EXPECT_TRUE(same_path(d.arrows[0].points, {{100, 59}, {300, 59}}));
    EXPECT_GE(d.arrows[1].points.size(), 3u);
    // Planned on its box's right side, since the box's other arrow enters on the left.
    EXPECT_TRUE(same_path(d.arrows[2].points, {{400, 549}, {400, 549}}));
    // All three stand in columns: planned, none searched.
    EXPECT_TRUE(d.cache.empty());
}

TEST(RouteArrows, ArrowsIntoOneRowRunTogetherAndOthersKeepApart) {
    // Two sources above each other, one target to their right; its rows 0 and 1.
    for (const int64_t second_row : {0, 1}) {
        diagram_t d;
        d.box(0, 0, 100, 110);
        d.box(0, 300.3f, 100, 110);
        d.box(600, 150, 100, 200);
        d.arrow(0, 1, 2, 0);
        d.arrow(1, 1, 2, second_row);
        d.name_boxes();
        d.route();
        expect_route_shapes(d);
        std::vector<const diagram_arrow_t*> listed{&d.arrows[0], &d.arrows[1]};
        std::vector<shared_arrow_segment_t> bundles;
        find_shared_arrow_segments(listed, bundles);
        // Into one row the second runs along the first's line (1 per unit); into another row
        // another arrow's line costs 122 per unit, so it keeps to its own.
        if (second_row == 0) {
            ASSERT_EQ(bundles.size(), 1u);
            EXPECT_EQ(bundles[0].count, 2);
            EXPECT_GE(bundles[0].x2 - bundles[0].x1, 200);
        } else {
            EXPECT_TRUE(bundles.empty());
        }
    }
}

TEST(RouteArrows, GeneratedDiagramsResumeUntilNothingWaits) {
    for (int64_t tables : {50, 200}) {
        diagram_t d = generated(tables, uint64_t(tables));
        route_arrows_result_t r = d.route();
        int64_t calls = 1;
        while (r.waits > 0) {
            r = d.route(true);
            ++calls;
            ASSERT_LT(calls, 100);
        }
        expect_route_shapes(d);
        // The same input gives the same routes.
        diagram_t e = generated(tables, uint64_t(tables));
        r = e.route();
        while (r.waits > 0) r = e.route(true);
        for (size_t i = 0; i < d.arrows.size(); ++i) EXPECT_TRUE(same_path(d.arrows[i].points, e.arrows[i].points));
    }
}

bool same_route(const std::vector<route_point_t>& a, const std::vector<route_point_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// Boxes scattered across the rows stand in few columns, so most of their arrows are searched.
TEST(RouteArrows, ASmallBudgetWaitsAndResumeCallsFinish) {
    diagram_t d = generated(50, 7, true);
    route_arrows_result_t r = d.route(false, 20000);
    ASSERT_GT(r.waits, 0);
    EXPECT_EQ(r.searched, int64_t(d.cache.size()));
    EXPECT_GT(r.searched, int64_t(d.arrows.size()) / 2);
    while (r.waits > 0) {
        const std::vector<searched_route_t> before = d.cache;
        const int64_t waits = r.waits;
        r = d.route(true, 20000);
        EXPECT_LT(r.waits, waits);
        // Searches that did not wait keep their points and are not searched again; the same
        // routes go to the search each time, in the same order.
        ASSERT_EQ(d.cache.size(), before.size());
        int64_t kept = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(d.cache[i].place, before[i].place) << i;
            if (before[i].waits) continue;
            ++kept;
            EXPECT_TRUE(same_route(d.cache[i].points, before[i].points)) << i;
        }
        EXPECT_EQ(r.stats.requests, int64_t(before.size()) - kept);
    }
    expect_route_shapes(d);
}

TEST(RouteArrows, ADragSearchesOnlyTheRoutesAtTheDraggedBox) {
    diagram_t d = generated(50, 3, true);
    route_arrows_result_t r = d.route(false, 100000000);
    ASSERT_EQ(r.waits, 0);
    const std::vector<searched_route_t> old_cache = d.cache;

    // Without resume or a drag nothing is reused.
    r = d.route(false, 100000000);
    EXPECT_EQ(r.stats.requests, r.searched);
    EXPECT_GT(r.searched, 0);

    // A box with searched arrows moves.
    const auto at_box = [&](const searched_route_t& s, int64_t b) {
        const diagram_box_t& box = d.boxes[size_t(b)];
        const std::array<int64_t, 4> rect{diagram_round(box.x), diagram_round(box.y), diagram_round(box.width),
                                          diagram_round(box.height)};
        return std::equal(rect.begin(), rect.end(), s.place.begin()) ||
               std::equal(rect.begin(), rect.end(), s.place.begin() + 4);
    };
    int64_t moved = 0;
    while (
        std::none_of(old_cache.begin(), old_cache.end(), [&](const searched_route_t& s) { return at_box(s, moved); }))
        ++moved;
    d.move_box(moved, 15, 0);
    std::vector<uint8_t> dragged(d.boxes.size(), 0);
    dragged[size_t(moved)] = 1;
    r = d.route(false, 100000000, dragged);
    int64_t touching = 0;
    for (const searched_route_t& s : d.cache) {
        if (at_box(s, moved)) {
            touching += 1;
            continue;
        }
        // Every other search is a cache hit: the same situation with the same points.
        EXPECT_TRUE(std::any_of(old_cache.begin(), old_cache.end(), [&](const searched_route_t& o) {
            return o.place == s.place && same_route(o.points, s.points);
        }));
    }
    ASSERT_GT(touching, 0);
    EXPECT_EQ(r.stats.requests, touching);
    expect_route_shapes(d);
}

// ---------------------------------------------------------------------------------------------
// Drag steps from the kept routing
// ---------------------------------------------------------------------------------------------

route_arrows_result_t route_kept(diagram_t& d, routed_diagram_t& routed, const std::vector<uint8_t>& dragged = {}) {
    return route_arrows(d.boxes, d.arrows, dragged, &d.cache, false, 500000, &routed);
}

// Paths and hops, arrow by arrow.
void expect_same_arrows(const std::vector<diagram_arrow_t>& got, const std::vector<diagram_arrow_t>& want,
                        const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(same_path(got[i].points, want[i].points)) << what << ", arrow " << i;
        EXPECT_EQ(got[i].crossing_segments, want[i].crossing_segments) << what << ", arrow " << i;
        EXPECT_EQ(got[i].crossing_positions, want[i].crossing_positions) << what << ", arrow " << i;
    }
}

// Whether a path enters the box grown by margin on every side.
bool runs_near(const std::vector<diagram_point_t>& path, const diagram_box_t& box, float margin = 10) {
    const float x0 = box.x - margin, x1 = box.x + box.width + margin;
    const float y0 = box.y - margin, y1 = box.y + box.height + margin;
    for (size_t k = 1; k < path.size(); ++k) {
        const diagram_point_t p = path[k - 1], q = path[k];
        if (std::min(p.x, q.x) < x1 && std::max(p.x, q.x) > x0 && std::min(p.y, q.y) < y1 && std::max(p.y, q.y) > y0)
            return true;
    }
    return false;
}

// Random diagrams, one box dragged step by step on the grid. Each step routes again only the
// dragged box's arrows and the arrows whose kept routes it now comes near; every other arrow keeps
// its route, the hops are those of the whole drawing, and a step gives what a single step from
// the kept routing to the same place gives, whatever steps came before. The drop is a whole
// routing again: exactly what routing from scratch gives.
TEST(DragSteps, RouteWhatTheDraggedBoxTouchesAndTheDropRoutesEverything) {
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        std::mt19937_64 random(seed);
        diagram_t d = generated(12 + int64_t(random() % 20), seed, seed % 3 == 0);
        routed_diagram_t routed;
        route_kept(d, routed);
        const diagram_t start = d;
        const int64_t moved = int64_t(random() % d.boxes.size());
        std::vector<uint8_t> dragged(d.boxes.size(), 0);
        dragged[size_t(moved)] = 1;
        float total_dx = 0, total_dy = 0;
        for (int step = 0; step < 4; ++step) {
            const std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const float dx = 30 * float(int64_t(random() % 13) - 6), dy = 30 * float(int64_t(random() % 9) - 4);
            d.move_box(moved, dx, dy);
            total_dx += dx, total_dy += dy;
            const route_arrows_result_t r = route_kept(d, routed, dragged);
            expect_route_shapes(d);

            diagram_t once = start;
            routed_diagram_t once_routed;
            route_kept(once, once_routed);
            once.move_box(moved, total_dx, total_dy);
            route_kept(once, once_routed, dragged);
            expect_same_arrows(d.arrows, once.arrows, what + ", one step");

            std::vector<diagram_arrow_t> whole = d.arrows;
            add_arrow_crossings(whole);
            expect_same_arrows(d.arrows, whole, what + ", hops");

            // Kept: the routes that stay clear of the dragged box; searched again: the box's own
            // and those that came within 10 units of it.
            int64_t touched = 0;
            for (size_t i = 0; i < d.arrows.size(); ++i) {
                const diagram_arrow_t& a = d.arrows[i];
                if (a.from_box == moved || a.to_box == moved ||
                    runs_near(start.arrows[i].points, d.boxes[size_t(moved)]))
                    touched += 1;
                else
                    EXPECT_TRUE(same_path(a.points, start.arrows[i].points)) << what << ", kept arrow " << i;
            }
            EXPECT_EQ(r.searched, touched) << what;
        }
        route_kept(d, routed);
        diagram_t scratch = d;
        scratch.cache.clear();
        scratch.route();
        expect_same_arrows(d.arrows, scratch.arrows, "seed " + std::to_string(seed) + ", drop");
    }
}

// A step that finds another box moved, or the arrows changed, routes everything as a drag did
// before any routing was kept.
TEST(DragSteps, AStepThatDoesNotFitTheKeptRoutingRoutesEverything) {
    for (const bool other_box_moved : {true, false}) {
        diagram_t d = generated(20, 5);
        routed_diagram_t routed;
        route_kept(d, routed);
        std::vector<uint8_t> dragged(d.boxes.size(), 0);
        dragged[3] = 1;
        d.move_box(3, 60, 0);
        if (other_box_moved)
            d.move_box(7, 0, 30);
        else
            d.arrow(0, 1, 5, 0);
        diagram_t fresh = d;
        route_kept(d, routed, dragged);
        fresh.route(false, 500000, dragged);
        expect_same_arrows(d.arrows, fresh.arrows, other_box_moved ? "another box moved" : "an arrow more");
        EXPECT_EQ(d.cache.size(), fresh.cache.size());
    }
}

}  // namespace
}  // namespace vornel
