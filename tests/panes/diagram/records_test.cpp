// The diagram's one rounding rule and its row geometry, which layout and routing rely on.
#include "panes/diagram/records.h"

#include <gtest/gtest.h>

using namespace vornel;

TEST(diagram_round, rounds_halves_up_from_the_float32_value) {
    struct case_t {
        float v;
        int64_t whole;
    } cases[] = {
        {0.49999997f, 0},  // float32 arithmetic would give 1
        {0.5f, 1},        {2.5f, 3}, {-0.5f, 0}, {-2.5f, -2}, {-2.51f, -3}, {29.99f, 30}, {1e9f, 1000000000},
    };
    for (const case_t& c : cases) EXPECT_EQ(diagram_round(c.v), c.whole) << c.v;
}

TEST(diagram_rows, meet_arrows_at_their_middles) {
    EXPECT_EQ(diagram_row_middle(0), 59);
    EXPECT_EQ(diagram_row_middle(3), 149);
    EXPECT_EQ(key_kind_label(key_kind_t::INDEX), "index");
    diagram_arrow_t arrow;
    EXPECT_EQ(arrow.hue, -1.0f);  // a new arrow has no hue, everything else zero
    diagram_box_t box;
    EXPECT_EQ(box.saved_index, -1);
    EXPECT_EQ(box.table_index, 0);
}
