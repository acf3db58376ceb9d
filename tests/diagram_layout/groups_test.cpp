#include "panes/diagram_layout/groups.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "panes/diagram_layout/driver.h"

using namespace vornel;

namespace groups_test {

template <typename T>
view_t<const T> view_of(const std::vector<T>& v) {
    return {int64_t(v.size()), v.data()};
}

template <typename T>
std::vector<std::remove_const_t<T>> vec(view_t<T> v) {
    return {v.begin(), v.end()};
}

table_link_t link(int64_t from, int64_t to, int64_t from_y = 59, int64_t to_y = 59) {
    return {from, to, from_y, to_y};
}

std::vector<table_link_t> chain(int64_t tables) {
    std::vector<table_link_t> links;
    for (int64_t t = 0; t + 1 < tables; ++t) links.push_back(link(t, t + 1));
    return links;
}

TEST(TableLayers, CyclesLongestPathsAndPullUp) {
    struct {
        const char* what;
        int64_t tables;
        std::vector<table_link_t> links;
        std::vector<int64_t> layers;
    } cases[] = {
        {"two tables referencing each other", 2, {link(0, 1), link(1, 0)}, {1, 0}},
        {"a cycle of three", 3, {link(0, 1), link(1, 2), link(2, 0)}, {2, 1, 0}},
        {"duplicate links", 2, {link(0, 1), link(0, 1, 89, 59)}, {1, 0}},
        {"a chain", 4, chain(4), {3, 2, 1, 0}},
        // Table 4 is referenced by 0 and 1 and references nothing: pulled up below its lowest referrer.
        {"pull-up", 5, {link(0, 1), link(1, 2), link(2, 3), link(0, 4), link(1, 4)}, {3, 2, 1, 0, 1}},
        // Two referrers at the same depth leave no room: it stays.
        {"pull-up without room", 4, {link(0, 2), link(1, 2), link(2, 3)}, {2, 2, 1, 0}},
        {"unlinked tables", 3, {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        base::arena_scope_t scope(base::frame_arena());
        EXPECT_EQ(vec(table_layers(c.tables, view_of(c.links))), c.layers) << c.what;
    }
}

TEST(TableLayers, LongChainNeedsNoRecursion) {
    base::arena_scope_t scope(base::frame_arena());
    const int64_t n = 200000;
    std::vector<table_link_t> links = chain(n);
    links.push_back(link(n - 1, 0));  // one cycle through all of them
    view_t<int64_t> layers = table_layers(n, view_of(links));
    EXPECT_EQ(layers[0], n - 1);
    EXPECT_EQ(layers[n - 1], 0);
}

TEST(NeighbourLists, DistinctInOrderOfFirstAppearance) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<table_link_t> links = {link(0, 1), link(1, 0), link(2, 0), link(0, 1), link(3, 1)};
    lists_t<int64_t> lists = neighbour_lists(4, view_of(links));
    EXPECT_EQ(vec(list_of(lists, 0)), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(vec(list_of(lists, 1)), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(vec(list_of(lists, 2)), (std::vector<int64_t>{0}));
    EXPECT_EQ(vec(list_of(lists, 3)), (std::vector<int64_t>{1}));
}

TEST(FoldLayers, SnakeOfFourColumns) {
    // Band 0: layers 0-3 right to left; band 1: 4-6 from column 1 rightwards (column 0 empty);
    // band 2: 7-9 back from column 2.
    struct {
        int64_t layer, column, band;
    } cells[] = {{0, 3, 0}, {1, 2, 0}, {2, 1, 0}, {3, 0, 0},  {4, 1, 1},  {5, 2, 1}, {6, 3, 1},
                 {7, 2, 2}, {8, 1, 2}, {9, 0, 2}, {10, 1, 3}, {12, 3, 3}, {13, 2, 4}};
    for (auto c : cells) {
        fold_cell_t cell = fold_cell(c.layer, 4);
        EXPECT_EQ(cell.column, c.column) << c.layer;
        EXPECT_EQ(cell.band, c.band) << c.layer;
        EXPECT_EQ(cell.depth, 3 - c.column) << c.layer;
    }
    EXPECT_EQ(fold_cell(5, 6).column, 0);  // band 0 ends in column 0 at any width
    EXPECT_EQ(fold_cell(6, 6).column, 1);
    EXPECT_EQ(fold_cell(6, 6).band, 1);
}

TEST(FoldLayers, CorridorsOfLongLinks) {
    struct {
        const char* what;
        int64_t from_band, to_band, from_row_y, to_row_y, from_height, to_height, corridor;
    } cases[] = {
        {"rows in the lower halves go below the band", 0, 0, 100, 90, 120, 120, -1},
        {"rows in the upper halves go above it", 0, 0, 59, 59, 200, 200, 0},
        {"exactly halfway counts as upper", 2, 2, 50, 50, 100, 100, 2},
        {"between bands 0 and 2", 0, 2, 59, 59, 100, 100, 0},
        {"between bands 3 and 1", 3, 1, 59, 59, 100, 100, 1},
        {"neighbouring bands", 1, 2, 59, 59, 100, 100, 1},
    };
    for (auto c : cases)
        EXPECT_EQ(fold_corridor(c.from_band, c.to_band, c.from_row_y, c.to_row_y, c.from_height, c.to_height),
                  c.corridor)
            << c.what;

    // Bands from the top: band 2 at 0 (height 200), band 1 at 300 (height 150), band 0 at 540 (height 100).
    std::vector<int64_t> top = {540, 300, 0}, height = {100, 150, 200};
    EXPECT_EQ(corridor_y(-1, view_of(top), view_of(height)), 690);  // 50 below band 0
    EXPECT_EQ(corridor_y(2, view_of(top), view_of(height)), -50);   // above the top band
    EXPECT_EQ(corridor_y(0, view_of(top), view_of(height)), (450 + 540) / 2);
    EXPECT_EQ(corridor_y(1, view_of(top), view_of(height)), (200 + 300) / 2);
}

TEST(FoldLayers, TwelveLayersNeverFold) {
    std::vector<box_size_t> boxes(12, {200, 104});
    std::vector<table_link_t> links = chain(12);
    for (int64_t aspect : {80, 150, 250}) {
        for (int64_t target_width : {0, 500, 100000}) {
            base::arena_scope_t scope(base::frame_arena());
            lists_t<int64_t> neighbours = neighbour_lists(12, view_of(links));
            view_t<int64_t> layers = table_layers(12, view_of(links));
            EXPECT_FALSE(
                fold_layers(view_of(boxes), view_of(links), neighbours, layers, target_width, aspect, 900).folded)
                << aspect << " " << target_width;
        }
    }
}

TEST(FoldLayers, ThirteenLayersFoldOnANarrowView) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> boxes(13, {200, 104});
    std::vector<table_link_t> links = chain(13);
    lists_t<int64_t> neighbours = neighbour_lists(13, view_of(links));
    view_t<int64_t> layers = table_layers(13, view_of(links));
    folded_layout_t f = fold_layers(view_of(boxes), view_of(links), neighbours, layers, 0, 100, 900);
    EXPECT_TRUE(f.folded);
    // Only the two result arrays stay; every attempt's working storage went back.
    view_t<int64_t> probe = new_raw_array<int64_t>(1);
    EXPECT_EQ(probe.data, f.layout.y.data + 13);
}

TEST(FoldLayers, TallNarrowAttemptCancelsFolding) {
    // Thin, tall boxes: a folded attempt asks for more columns than there are layers.
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> boxes(13, {10, 1000});
    std::vector<table_link_t> links = chain(13);
    lists_t<int64_t> neighbours = neighbour_lists(13, view_of(links));
    view_t<int64_t> layers = table_layers(13, view_of(links));
    EXPECT_FALSE(fold_layers(view_of(boxes), view_of(links), neighbours, layers, 0, 250, 900).folded);
}

TEST(PlaceFolded, BandsStackUpwardsAndColumnsShareX) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> boxes(10, {200, 104});
    std::vector<table_link_t> links = chain(10);
    view_t<int64_t> layers = table_layers(10, view_of(links));
    group_layout_t g = place_folded(view_of(boxes), view_of(links), layers, 4);
    // Table t has layer 9 - t.
    auto table_of_layer = [](int64_t l) { return 9 - l; };
    for (int64_t l = 0; l < 10; ++l) {
        fold_cell_t cell = fold_cell(l, 4);
        for (int64_t k = 0; k < 10; ++k) {
            fold_cell_t other = fold_cell(k, 4);
            int64_t a = table_of_layer(l), b = table_of_layer(k);
            if (cell.column == other.column) {
                EXPECT_EQ(g.x[a], g.x[b]);
            } else if (cell.column < other.column) {
                EXPECT_LT(g.x[a], g.x[b]);
            }
            if (cell.band > other.band) {
                EXPECT_LE(g.y[a] + 104 + 80, g.y[b]) << l << " above " << k;
            }
        }
    }
    for (int64_t t = 0; t < 10; ++t) {
        EXPECT_EQ(g.x[t] % 10, 0);
        EXPECT_LE(g.x[t] + 200, g.width);
        EXPECT_LE(g.y[t] + 104, g.height);
    }
    EXPECT_EQ(g.x[table_of_layer(2)] - g.x[table_of_layer(3)], 290);  // 200 wide, no trunks: a gap of 90
}

TEST(LayoutGroup, ArenaBackAtItsMarkAfterTheResult) {
    std::vector<box_size_t> boxes = {{200, 104}, {150, 74}, {180, 134}};
    std::vector<table_link_t> links = {link(0, 1), link(2, 1, 89, 59)};
    base::arena_t& arena = base::frame_arena();
    base::arena_scope_t scope(arena);
    group_layout_t g = layout_group(view_of(boxes), view_of(links), 150);
    // Only the two result arrays are left.
    view_t<int64_t> probe = new_raw_array<int64_t>(1);
    EXPECT_EQ(probe.data, g.y.data + 3);
    EXPECT_EQ(g.y.data, g.x.data + 3);
    EXPECT_LT(g.x[0], g.x[1]);  // the referencing table stands left of the referenced one
    EXPECT_LT(g.x[2], g.x[1]);
}

TEST(PlaceFolded, LinksWithinOneColumnReserveTrunksOnBothSides) {
    // Ten layers over four columns; table t has layer 9 - t. Layers 1, 5 and 7 share column 2
    // (bands 0, 1 and 2): two links within that column, into different rows, overlap in height.
    auto table_of_layer = [](int64_t l) { return 9 - l; };
    std::vector<box_size_t> boxes(10, {200, 104});
    std::vector<table_link_t> plain = chain(10);
    std::vector<table_link_t> within = plain;
    within.push_back(link(table_of_layer(5), table_of_layer(1), 59, 89));
    within.push_back(link(table_of_layer(7), table_of_layer(1), 59, 59));
    within.push_back(link(table_of_layer(7), table_of_layer(5), 89, 89));
    base::arena_scope_t scope(base::frame_arena());
    view_t<int64_t> layers = table_layers(10, view_of(plain));
    group_layout_t a = place_folded(view_of(boxes), view_of(plain), layers, 4);
    group_layout_t b = place_folded(view_of(boxes), view_of(within), layers, 4);
    int64_t c1 = table_of_layer(2), c2 = table_of_layer(1), c3 = table_of_layer(0);
    EXPECT_EQ(a.x[c2] - a.x[c1], 290);
    EXPECT_EQ(a.x[c3] - a.x[c2], 290);
    EXPECT_GT(b.x[c2] - b.x[c1], 290);  // gap 2, left of the column
    EXPECT_GT(b.x[c3] - b.x[c2], 290);  // gap 3, right of it
}

TEST(LayoutGroup, TwoTablesReferencingEachOther) {
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> boxes = {{200, 104}, {200, 104}};
    std::vector<table_link_t> links = {link(0, 1), link(1, 0, 89, 59)};
    group_layout_t g = layout_group(view_of(boxes), view_of(links), 150);
    EXPECT_LT(g.x[0], g.x[1]);  // table 0 has layer 1, table 1 layer 0
}

TEST(LayoutGroup, RandomGroupsFitTheirSizeWithoutOverlap) {
    std::mt19937_64 random(17);
    for (int round = 0; round < 40; ++round) {
        base::arena_scope_t scope(base::frame_arena());
        int64_t n = 2 + int64_t(random() % 40);
        std::vector<box_size_t> boxes;
        for (int64_t i = 0; i < n; ++i)
            boxes.push_back({120 + int64_t(random() % 200), 74 + 30 * int64_t(random() % 8)});
        // A spanning tree keeps the group connected; extra links add cycles and duplicates. Long
        // chains (every table linked to the next) make some groups fold.
        std::vector<table_link_t> links;
        bool chained = round % 4 == 0;
        for (int64_t i = 1; i < n; ++i) {
            int64_t j = chained ? i - 1 : int64_t(random() % uint64_t(i));
            links.push_back(link(i, j, 59 + 30 * int64_t(random() % 2), 59));
        }
        for (int64_t k = int64_t(random() % uint64_t(n)); k > 0; --k) {
            int64_t a = int64_t(random() % uint64_t(n)), b = int64_t(random() % uint64_t(n));
            if (a != b) links.push_back(link(a, b, 59, 59));
        }
        group_layout_t g = layout_group(view_of(boxes), view_of(links), 80 + int64_t(random() % 171));
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_GE(g.x[i], 0) << round;
            EXPECT_LE(g.x[i] + boxes[size_t(i)].width, g.width) << round;
            EXPECT_LE(g.y[i] + boxes[size_t(i)].height, g.height) << round;
            for (int64_t j = i + 1; j < n; ++j) {
                bool apart = g.x[i] + boxes[size_t(i)].width <= g.x[j] || g.x[j] + boxes[size_t(j)].width <= g.x[i] ||
                             g.y[i] + boxes[size_t(i)].height <= g.y[j] || g.y[j] + boxes[size_t(j)].height <= g.y[i];
                EXPECT_TRUE(apart) << "round " << round << ": boxes " << i << " and " << j;
            }
        }
    }
}

}  // namespace groups_test
