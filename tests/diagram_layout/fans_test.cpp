#include "panes/diagram_layout/fans.h"

#include <gtest/gtest.h>

#include <vector>

#include "panes/diagram_layout/groups.h"
#include "views.h"

using namespace vornel;
using layout_test::boxes_of;
using layout_test::link;
using layout_test::view;

namespace fans_test {

std::vector<std::pair<int64_t, int64_t>> pairs(view_t<fan_member_t> members) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const fan_member_t& m : members) out.push_back({m.fan, m.table});
    return out;
}

TEST(TallFans, FansTallerThanTheLimitInTallLayers) {
    struct {
        const char* what;
        std::vector<int64_t> heights;
        std::vector<table_link_t> links;
        std::vector<int64_t> layers;
        std::vector<std::pair<int64_t, int64_t>> fans;  // {fan, table}
    } cases[] = {
        {"six leaves of 150 on one hub, alone in their layer",
         {100, 150, 150, 150, 150, 150, 150},
         {link(1, 0), link(2, 0), link(3, 0), link(4, 0), link(5, 0), link(6, 0)},
         {0, 1, 1, 1, 1, 1, 1},
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}},
        // The layer is 1200 tall, but neither fan exceeds 900.
        {"fans no taller than the limit in a tall layer",
         {100, 100, 150, 150, 150, 150, 150, 150},
         {link(2, 0), link(3, 1), link(4, 0), link(5, 1), link(6, 0), link(7, 1)},
         {0, 0, 1, 1, 1, 1, 1, 1},
         {}},
        {"two boxes linked only to each other", {1000, 100}, {link(0, 1)}, {1, 0}, {}},
        // Hub 1's leaf comes first in index order, so its fan is number 0; the members of each
        // fan stand in increasing index.
        {"two tall fans numbered by their first member",
         {100, 100, 500, 500, 500, 500},
         {link(2, 1), link(3, 0), link(4, 1), link(5, 0)},
         {0, 0, 1, 1, 1, 1},
         {{0, 2}, {0, 4}, {1, 3}, {1, 5}}},
        // A tall hub whose leaves stand in a layer of 900: only leaves in a tall layer count.
        {"leaves in a layer within the limit, beside a tall hub",
         {900, 250, 250, 250},
         {link(0, 1), link(0, 2), link(0, 3)},
         {1, 0, 0, 0},
         {}},
    };
    for (const auto& c : cases) {
        base::arena_scope_t scope(base::frame_arena());
        std::vector<box_size_t> boxes = boxes_of(c.heights);
        lists_t<int64_t> neighbours = neighbour_lists(int64_t(boxes.size()), view(c.links));
        EXPECT_EQ(pairs(tall_fans(view(boxes), neighbours, view(c.layers), 900)), c.fans) << c.what;
    }
}

TEST(WrapHubs, SlicesAlternateBesideTheHubInRowOrder) {
    const int64_t B = 2048;
    struct {
        const char* what;
        std::vector<int64_t> heights;  // table 0 is the hub
        std::vector<int64_t> rows;     // the hub row of every leaf 1, 2, ...
        bool hub_references_leaves;    // links run from the hub to its leaves
        std::vector<int64_t> layers;   // before
        std::vector<int64_t> wrapped;  // after
    } cases[] = {
        // 1200 over 900: two slices; the first three by row go to the fan's own side.
        {"six leaves of 150, rows in index order",
         {400, 150, 150, 150, 150, 150, 150},
         {59, 89, 119, 149, 179, 209},
         false,
         {0, B, B, B, B, B, B},
         {0, 1, 1, 1, -1, -1, -1}},
        // Leaves 3 and 4 share a row: index order decides that 3 takes the last place of slice 0.
        {"rows in reverse order, two on one row",
         {400, 150, 150, 150, 150, 150, 150},
         {209, 179, 119, 119, 89, 59},
         false,
         {0, B, B, B, B, B, B},
         {0, -1, -1, 1, -1, 1, 1}},
        // The fan left of its hub: slice 0 on that side (below the hub's value), slice 1 right of it.
        {"a fan on the hub's other side",
         {400, 150, 150, 150, 150, 150, 150},
         {59, 89, 119, 149, 179, 209},
         true,
         {B, 0, 0, 0, 0, 0, 0},
         {B, B - 1, B - 1, B - 1, B + 1, B + 1, B + 1}},
        // 2000 over 900: three slices, the third one two steps out on the own side.
        {"three slices",
         {400, 350, 350, 350, 350, 350},
         {59, 89, 119, 149, 179},
         false,
         {0, B, B, B, B, B},
         {0, 1, 1, -1, 2, 2}},
        {"a fan within the limit stays", {400, 150, 150, 150}, {59, 89, 119}, false, {0, B, B, B}, {0, B, B, B}},
    };
    for (const auto& c : cases) {
        base::arena_scope_t scope(base::frame_arena());
        std::vector<box_size_t> boxes = boxes_of(c.heights);
        std::vector<table_link_t> links;
        for (int64_t leaf = 1; leaf < int64_t(boxes.size()); ++leaf) {
            int64_t row = c.rows[size_t(leaf - 1)];
            links.push_back(c.hub_references_leaves ? link(0, leaf, row, 59) : link(leaf, 0, 59, row));
        }
        lists_t<int64_t> neighbours = neighbour_lists(int64_t(boxes.size()), view(links));
        std::vector<int64_t> layers = c.layers;
        wrap_hubs(view(boxes), view(links), neighbours, view(layers), 900);
        EXPECT_EQ(layers, c.wrapped) << c.what;
    }
}

TEST(EvenSides, MirrorsWhileTheSourceStaysTallerAndTheSideIsFree) {
    const int64_t B = 2048;
    struct {
        const char* what;
        std::vector<int64_t> heights;
        std::vector<table_link_t> links;
        std::vector<int64_t> layers;
        std::vector<int64_t> evened;
    } cases[] = {
        // Six tables of 200 on hub 0: two move, then their column (800) is within 900.
        {"stops once the layer is within the limit",
         {400, 150, 150, 150, 150, 150, 150},
         {link(1, 0), link(2, 0), link(3, 0), link(4, 0), link(5, 0), link(6, 0)},
         {0, B, B, B, B, B, B},
         {0, -B, -B, B, B, B, B}},
        // Table 1 hangs on tables in two layers; table 2 is too tall to move on its own.
        {"neighbours in two layers never move",
         {400, 150, 1000, 100},
         {link(1, 0), link(1, 3), link(2, 0)},
         {0, B, B, -B},
         {0, B, B, -B}},
        // Table 3 already stands on the hub's far side.
        {"a side of the hub already taken",
         {400, 150, 1000, 100},
         {link(1, 0), link(2, 0), link(0, 3)},
         {0, B, B, -B},
         {0, B, B, -B}},
        // The source keeps 1050 after table 1 (200) leaves; the target holds table 3 (850): 850 +
        // 200 <= 1250 - 200 just holds. Table 2 hangs on two layers.
        {"the target may end as tall as the source",
         {400, 150, 1000, 800, 100, 100},
         {link(1, 0), link(2, 0), link(2, 5), link(3, 4)},
         {0, B, B, -B, -2 * B, 4 * B},
         {0, -B, B, -B, -2 * B, 4 * B}},
        {"but not taller",
         {400, 150, 1000, 801, 100, 100},
         {link(1, 0), link(2, 0), link(2, 5), link(3, 4)},
         {0, B, B, -B, -2 * B, 4 * B},
         {0, B, B, -B, -2 * B, 4 * B}},
        // Table 0 leaves layer 0 across its neighbours' layer B for 2B; then table 1, whose only
        // neighbour is table 0, mirrors across 2B onto 3B, a value no table stood on at the start.
        {"a mirror across a neighbour that moved in the same pass",
         {400, 400, 450, 500},
         {link(0, 2), link(0, 1)},
         {0, B, B, 0},
         {2 * B, 3 * B, B, 0}},
        // Columns beside a hub (not multiples of 2048) are neither sources nor targets.
        {"wrapped columns stay",
         {400, 150, 150, 150, 150, 150, 150},
         {link(1, 0), link(2, 0), link(3, 0), link(4, 0), link(5, 0), link(6, 0)},
         {0, 1, 1, 1, 1, 1, 1},
         {0, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        base::arena_scope_t scope(base::frame_arena());
        std::vector<box_size_t> boxes = boxes_of(c.heights);
        lists_t<int64_t> neighbours = neighbour_lists(int64_t(boxes.size()), view(c.links));
        std::vector<int64_t> layers = c.layers;
        even_sides(view(boxes), neighbours, view(layers), 900);
        EXPECT_EQ(layers, c.evened) << c.what;
    }
}

TEST(FoldLayers, GroupWithATallFanNeverFolds) {
    // A chain of 13 folds on a narrow view; six leaves on its middle table keep it unfolded once
    // they are together taller than the target height.
    for (int64_t leaf_height : {100, 150}) {
        base::arena_scope_t scope(base::frame_arena());
        std::vector<box_size_t> boxes(13, {200, 104});
        std::vector<table_link_t> links;
        for (int64_t t = 0; t + 1 < 13; ++t) links.push_back(link(t, t + 1));
        for (int64_t leaf = 13; leaf < 19; ++leaf) {
            boxes.push_back({200, leaf_height});
            links.push_back(link(leaf, 6));
        }
        lists_t<int64_t> neighbours = neighbour_lists(int64_t(boxes.size()), view(links));
        view_t<int64_t> layers = table_layers(int64_t(boxes.size()), view(links));
        bool folded = fold_layers(view(boxes), view(links), neighbours, layers, 0, 100, 900).folded;
        EXPECT_EQ(folded, leaf_height == 100) << leaf_height;
    }
}

TEST(LayoutGroup, TallFanWrapsAroundItsHub) {
    // The hub's own target is the only other table, so the group's target height is 900.
    base::arena_scope_t scope(base::frame_arena());
    std::vector<box_size_t> boxes = boxes_of({400, 104, 150, 150, 150, 150, 150, 150});
    std::vector<table_link_t> links = {link(0, 1)};
    for (int64_t leaf = 2; leaf < 8; ++leaf) links.push_back(link(leaf, 0, 59, 59 + 30 * (leaf - 2)));
    group_layout_t g = layout_group(view(boxes), view(links), 150);
    int64_t left = 0, right = 0;
    for (int64_t leaf = 2; leaf < 8; ++leaf) {
        left += g.x[leaf] < g.x[0] ? 1 : 0;
        right += g.x[leaf] > g.x[0] ? 1 : 0;
    }
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 3);
    EXPECT_LE(g.height, 900);
}

}  // namespace fans_test
