#include "panes/diagram_layout/driver.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vornel;

namespace driver_test {

template <typename T>
view_t<const T> view_of(const std::vector<T>& v) {
    return {int64_t(v.size()), v.data()};
}

table_link_t link(int64_t from, int64_t to, int64_t from_y = 59, int64_t to_y = 59) {
    return {from, to, from_y, to_y};
}

view_t<int64_t> mut(std::vector<int64_t>& v) {
    return {int64_t(v.size()), v.data()};
}

bool overlap(box_place_t a, box_size_t sa, box_place_t b, box_size_t sb) {
    return a.x < b.x + sb.width && b.x < a.x + sa.width && a.y < b.y + sb.height && b.y < a.y + sa.height;
}

int64_t mod30(int64_t v) {
    return ((v % 30) + 30) % 30;
}

TEST(Isqrt, ExactNearPerfectSquares) {
    std::vector<int64_t> roots = {1, 2, 3, 10, 1000, 65535, 65536, 3037000, 94906265, 2147483647, (int64_t(1) << 31)};
    std::mt19937_64 random(3);
    for (int i = 0; i < 200; ++i) roots.push_back(int64_t(random() % (uint64_t(1) << 31)) + 1);
    for (int64_t r : roots) {
        int64_t sq = r * r;  // up to 2^62
        EXPECT_EQ(isqrt(sq), r) << r;
        EXPECT_EQ(isqrt(sq - 1), r - 1) << r;
        EXPECT_EQ(isqrt(sq + 1), r) << r;
        EXPECT_EQ(isqrt(sq + 2 * r), r) << r;  // (r + 1)^2 - 1
    }
    EXPECT_EQ(isqrt(0), 0);
    EXPECT_EQ(isqrt(-5), 0);
    EXPECT_EQ(isqrt(INT64_MAX), 3037000499);
}

TEST(RoundHalfUp, HalvesGoUp) {
    struct {
        float v;
        int64_t r;
    } cases[] = {{0.5f, 1}, {-0.5f, 0}, {1.49f, 1}, {-1.5f, -1}, {0.49999997f, 0}, {104.0f, 104}};
    for (auto c : cases) EXPECT_EQ(round_half_up(c.v), c.r) << c.v;
}

TEST(Moved, ShiftsMeetEveryConstraintWhenItSucceeds) {
    std::mt19937_64 random(11);
    int successes = 0, failures = 0;
    for (int round = 0; round < 400; ++round) {
        base::arena_scope_t scope(base::frame_arena());
        int64_t m = 1 + int64_t(random() % 12);
        std::vector<box_place_t> places;
        for (int64_t i = 0; i < m; ++i) places.push_back({0, int64_t(random() % 600) - 100});
        // Sets: some boxes joined to an earlier one with a top a multiple of 30 away.
        std::vector<int64_t> parents(static_cast<size_t>(m));
        for (int64_t i = 0; i < m; ++i) {
            parents[size_t(i)] = i;
            if (i > 0 && random() % 3 == 0) {
                int64_t j = int64_t(random() % uint64_t(i));
                places[size_t(i)].y = places[size_t(j)].y + 30 * (int64_t(random() % 5) - 2);
                join(mut(parents), j, i);
            }
        }
        std::vector<int64_t> sets(static_cast<size_t>(m));
        for (int64_t i = 0; i < m; ++i) sets[size_t(i)] = root_of(view_of(parents), i);
        std::vector<snap_constraint_t> constraints;
        int64_t nc = int64_t(random() % 20);
        for (int64_t c = 0; c < nc; ++c) {
            int64_t gap = random() % 4 == 0 ? int64_t(random() % 100) : -int64_t(random() % 130);
            constraints.push_back({int64_t(random() % uint64_t(m)), int64_t(random() % uint64_t(m)), gap});
        }
        std::vector<int64_t> shifts(static_cast<size_t>(m), 0);
        if (!moved(view_of(places), view_of(constraints), view_of(sets), mut(shifts))) {
            ++failures;
            continue;
        }
        ++successes;
        for (const snap_constraint_t& c : constraints) {
            int64_t sa = sets[size_t(c.a)], sb = sets[size_t(c.b)];
            if (sa == sb) continue;
            EXPECT_GE(shifts[size_t(sb)], shifts[size_t(sa)] + c.gap) << "round " << round;
        }
        for (int64_t i = 0; i < m; ++i) EXPECT_EQ(mod30(places[size_t(i)].y + shifts[size_t(sets[size_t(i)])]), 0);
    }
    EXPECT_GT(successes, 100);
    EXPECT_GT(failures, 10);  // positive cycles happen and are caught
}

TEST(Moved, ContradictionFailsAfterItsCap) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_place_t> places = {{0, 0}, {0, 200}};
    std::vector<int64_t> sets = {0, 1};
    std::vector<snap_constraint_t> cycle = {{0, 1, 10}, {1, 0, 10}};
    std::vector<int64_t> shifts(2);
    EXPECT_FALSE(moved(view_of(places), view_of(cycle), view_of(sets), mut(shifts)));
    std::vector<snap_constraint_t> fine = {{0, 1, 10}, {1, 0, -400}};
    EXPECT_TRUE(moved(view_of(places), view_of(fine), view_of(sets), mut(shifts)));
    EXPECT_EQ(shifts[0], 0);
    EXPECT_EQ(shifts[1], 10);  // 200 rounds to 210; 10 past box 0's shift is met already
}

TEST(SnapLayout, GridColumnsOrderAndLevelRows) {
    base::arena_scope_t scope(base::frame_arena());
    // Three columns; boxes 0 and 3 level; box 2's link row is level with box 1's.
    std::vector<box_place_t> places = {{0, 7}, {301, 7 + 104 + 50}, {301, 0}, {645, 7}};
    std::vector<box_size_t> sizes = {{200, 104}, {150, 74}, {150, 104}, {100, 74}};
    std::vector<table_link_t> links = {link(0, 3, 59, 59), link(1, 0, 59, 89)};
    view_t<box_place_t> snapped = snap_layout(view_of(places), view_of(sizes), view_of(links));
    EXPECT_EQ(snapped[0].x, 0);
    EXPECT_EQ(snapped[1].x, 330);  // 301 up to 330
    EXPECT_EQ(snapped[2].x, 330);
    EXPECT_EQ(snapped[3].x, 330 + 360);  // the 344 gap rounds up to 360
    for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(mod30(snapped[i].y), 0) << i;
    EXPECT_EQ(snapped[0].y, snapped[3].y);        // level tops stay level
    EXPECT_LT(snapped[2].y + 104, snapped[1].y);  // the column's order and distance kept
    EXPECT_GE(snapped[1].y - snapped[2].y, places[1].y - places[2].y);
}

TEST(SnapLayout, RowsKeepClearOfBoxesTheyPass) {
    base::arena_scope_t scope(base::frame_arena());
    // A link from box 0 to box 2 passes box 1 in between; its row lies 20 above box 1's top.
    std::vector<box_place_t> places = {{0, 0}, {300, 79}, {600, 0}};
    std::vector<box_size_t> sizes = {{200, 104}, {200, 104}, {200, 104}};
    std::vector<table_link_t> links = {link(0, 2, 59, 59)};
    view_t<box_place_t> snapped = snap_layout(view_of(places), view_of(sizes), view_of(links));
    EXPECT_EQ(snapped[0].y, snapped[2].y);
    EXPECT_GE(snapped[1].y - (snapped[0].y + 59), 10);
    for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(mod30(snapped[i].y), 0);
}

TEST(LayoutBoxes, EmptyAndSingle) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> none;
    std::vector<table_link_t> no_links;
    EXPECT_EQ(layout_boxes(view_of(none), view_of(no_links), 150).count, 0);
    std::vector<box_size_t> one = {{200, 104}};
    view_t<box_place_t> p = layout_boxes(view_of(one), view_of(no_links), 150);
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].y, 0);
}

TEST(LayoutBoxes, SinglesGrid) {
    base::arena_scope_t scope(base::frame_arena());
    // Total area 167500, shelf isqrt(251250) = 501; cells 290 wide: two columns, tallest first.
    std::vector<box_size_t> sizes = {{200, 100}, {100, 200}, {150, 150}, {100, 100}};
    std::vector<table_link_t> no_links;
    view_t<box_place_t> p = layout_boxes(view_of(sizes), view_of(no_links), 150);
    struct {
        int64_t x, y;
    } expected[] = {{0, 270}, {0, 0}, {300, 0}, {300, 270}};
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, expected[i].x) << i;
        EXPECT_EQ(p[i].y, expected[i].y) << i;
    }
}

TEST(LayoutBoxes, GroupAtTheOriginAndSinglesBelow) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> sizes = {{200, 104}, {150, 74}, {180, 134}};
    std::vector<table_link_t> links = {link(0, 1)};
    view_t<box_place_t> p = layout_boxes(view_of(sizes), view_of(links), 150);
    EXPECT_EQ(std::min(p[0].x, p[1].x), 0);
    EXPECT_EQ(std::min(p[0].y, p[1].y), 0);
    int64_t bottom = std::max(p[0].y + 104, p[1].y + 74);
    EXPECT_EQ(p[2].x, 0);
    EXPECT_GE(p[2].y - bottom, 120);
    EXPECT_LT(p[2].y - bottom, 150);
    EXPECT_EQ(mod30(p[2].y), 0);
}

TEST(LayoutBoxes, ShelvesAre120To149Apart) {
    base::arena_scope_t scope(base::frame_arena());
    // Eight pairs of linked boxes of different sizes: several shelf rows.
    std::vector<box_size_t> sizes;
    std::vector<table_link_t> links;
    for (int64_t g = 0; g < 8; ++g) {
        sizes.push_back({120 + 17 * g, 74 + 30 * (g % 3)});
        sizes.push_back({100 + 11 * g, 104});
        links.push_back(link(2 * g, 2 * g + 1));
    }
    view_t<box_place_t> p = layout_boxes(view_of(sizes), view_of(links), 150);
    struct extent_t {
        int64_t x0, y0, x1, y1;
    };
    std::vector<extent_t> groups;
    for (int64_t g = 0; g < 8; ++g) {
        int64_t a = 2 * g, b = 2 * g + 1;
        groups.push_back({std::min(p[a].x, p[b].x), std::min(p[a].y, p[b].y),
                          std::max(p[a].x + sizes[size_t(a)].width, p[b].x + sizes[size_t(b)].width),
                          std::max(p[a].y + sizes[size_t(a)].height, p[b].y + sizes[size_t(b)].height)});
    }
    int rows = 0, neighbours = 0;
    for (const extent_t& g : groups) {
        EXPECT_EQ(mod30(g.x0), 0);
        EXPECT_EQ(mod30(g.y0), 0);
        if (g.x0 == 0) ++rows;
        // The nearest group to the right on the same shelf row.
        int64_t next = -1;
        for (const extent_t& h : groups)
            if (h.y0 == g.y0 && h.x0 > g.x0 && (next < 0 || h.x0 < next)) next = h.x0;
        if (next >= 0) {
            ++neighbours;
            EXPECT_GE(next - g.x1, 120);
            EXPECT_LE(next - g.x1, 149);
        }
    }
    EXPECT_GE(rows, 2);
    EXPECT_GE(neighbours, 2);
    // Rows: the next row starts 120 to 149 below the tallest group of the row above.
    std::vector<int64_t> tops;
    for (const extent_t& g : groups)
        if (g.x0 == 0) tops.push_back(g.y0);
    std::sort(tops.begin(), tops.end());
    for (size_t r = 1; r < tops.size(); ++r) {
        int64_t bottom = 0;
        for (const extent_t& g : groups)
            if (g.y0 == tops[r - 1]) bottom = std::max(bottom, g.y1);
        EXPECT_GE(tops[r] - bottom, 120);
        EXPECT_LE(tops[r] - bottom, 149);
    }
}

TEST(LayoutBoxes, RandomGraphsOnTheGridWithoutOverlapAndArenaBack) {
    std::mt19937_64 random(5);
    base::arena_t& arena = base::frame_arena();
    for (int round = 0; round < 30; ++round) {
        base::arena_scope_t scope(arena);
        int64_t n = 2 + int64_t(random() % 60);
        std::vector<box_size_t> sizes;
        for (int64_t i = 0; i < n; ++i)
            sizes.push_back({120 + int64_t(random() % 200), 74 + 30 * int64_t(random() % 8)});
        std::vector<table_link_t> links;
        int64_t m = int64_t(random() % uint64_t(2 * n));
        for (int64_t k = 0; k < m; ++k) {
            int64_t a = int64_t(random() % uint64_t(n)), b = int64_t(random() % uint64_t(n));
            if (a == b) continue;
            links.push_back(link(a, b, 59 + 30 * int64_t(random() % 2), 59));
        }
        base::arena_mark_t before = base::arena_mark(arena);
        view_t<box_place_t> p = layout_boxes(view_of(sizes), view_of(links), 80 + int64_t(random() % 171));
        view_t<int64_t> probe = new_raw_array<int64_t>(1);
        EXPECT_EQ(static_cast<void*>(probe.data), static_cast<void*>(p.data + n)) << "round " << round;
        (void)before;
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(mod30(p[i].x), 0);
            EXPECT_EQ(mod30(p[i].y), 0);
            for (int64_t j = i + 1; j < n; ++j)
                EXPECT_FALSE(overlap(p[i], sizes[size_t(i)], p[j], sizes[size_t(j)])) << round << ": " << i << " " << j;
        }
    }
}

}  // namespace driver_test
