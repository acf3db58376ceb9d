// Table places on the diagram: kept, carried over renames and removals, moved clear when a box
// grows, and found for new tables.
#include "panes/diagram/positions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "panes/diagram/spot.h"

namespace vornel {
namespace {

diagram_box_t sized_box(float w, float h) {
    diagram_box_t b;
    b.width = w;
    b.height = h;
    return b;
}

TEST(TableBounds, EnclosesEveryRectAndIsInvertedWithoutAny) {
    std::vector<diagram_rect_t> rects = {{10, 50, 100, 20}, {-30, 80, 20, 200}};
    diagram_rect_t b = p_table_bounds(rects);
    EXPECT_EQ(b.x, -30);
    EXPECT_EQ(b.y, 50);
    EXPECT_EQ(b.w, 140);
    EXPECT_EQ(b.h, 230);
    diagram_rect_t none = p_table_bounds({});
    EXPECT_EQ(none.x, FLT_MAX);
    EXPECT_EQ(none.y, FLT_MAX);
    EXPECT_TRUE(std::isinf(none.w) && none.w < 0);
    EXPECT_TRUE(std::isinf(none.h) && none.h < 0);
}

// The spot of a table that cannot be put near others: centred in the view on an empty diagram,
// else right of everything placed, top-aligned, on the 30 grid (10 with snap off).
TEST(ChooseTablePosition, FallsBackToTheViewCentreOrRightOfEverything) {
    diagram_state_t state;
    state.boxes = {sized_box(200, 110), sized_box(190, 80), sized_box(210, 140)};
    const bool placed[3] = {false, true, true};
    const bool empty[3] = {false, false, false};
    std::vector<diagram_rect_t> rects = {{}, {0, 17, 190, 80}, {400, 44, 210, 140}};
    struct case_t {
        bool any;
        bool snap;
        float x, y;
    } cases[] = {
        {false, true, 390, 150},  // (500 - 100, 200 - 55) = (400, 145) snapped to 30
        {false, false, 400, 150},
        {true, true, 720, 30},  // 610 + 120 = 730 -> 720; 17 -> 30 (halves up from 0.57)
        {true, false, 730, 20},
    };
    for (const case_t& c : cases) {
        diagram_point_t p =
            choose_table_position(state, 0, c.any ? placed : empty, rects, {}, {0, 0, 1000, 400}, {500, 200}, c.snap);
        EXPECT_EQ(p.x, c.x) << c.any << c.snap;
        EXPECT_EQ(p.y, c.y) << c.any << c.snap;
    }
}

}  // namespace
}  // namespace vornel
