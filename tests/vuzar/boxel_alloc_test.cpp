// A stable UI allocates nothing per frame: after a few warm-up frames, laying out the same
// tree of 10,000 boxes again makes no heap allocation. This program replaces the global
// operator new and delete to count them, so it stands alone.
#include <gtest/gtest.h>

#include "boxel_trees.h"
#include "support/counting_new.h"

using counting_new::allocations;
using counting_new::counting;

using namespace boxel_test;

namespace boxel_alloc_test {

float measured(float width, void*) {
    return width * 0.25f;
}

// A UI-like tree of 10,000 boxes: a column of 100 panels, each a row of a label, a GROW field,
// a PERCENT part, a wrap box of chips, a measured box, a text, and a floating tooltip; the
// last panels scroll.
int64_t build(boxel_t& b) {
    vuzar::boxel_begin(b, 1280, 800);
    boxel_box_config_t column = config(vuzar::boxel_grow(), vuzar::boxel_grow());
    column.direction = vuzar::boxel_direction_t::TOP_TO_BOTTOM;
    column.gap = 2;
    open(b, 1, column);
    for (int64_t panel = 0; panel < 100; ++panel) {
        box_id pid = vuzar::id_mix(1, panel);
        boxel_box_config_t row = config(vuzar::boxel_grow(), vuzar::boxel_fit());
        row.padding = {4, 4, 2, 2};
        row.gap = 3;
        row.scroll_x = panel >= 90;
        open(b, pid, row);
        leaf(b, vuzar::id_mix(pid, 0), vuzar::boxel_fixed(80), vuzar::boxel_fixed(20));
        leaf(b, vuzar::id_mix(pid, 1), vuzar::boxel_grow(10), vuzar::boxel_fit(18));
        leaf(b, vuzar::id_mix(pid, 2), vuzar::boxel_percent(0.1f, 30), vuzar::boxel_fixed(20));
        boxel_box_config_t chips = config(vuzar::boxel_percent(0.3f), vuzar::boxel_fit());
        chips.wrap = true;
        chips.gap = 2;
        open(b, vuzar::id_mix(pid, 3), chips);
        for (int64_t chip = 0; chip < 81; ++chip) {
            leaf(b, vuzar::id_mix(vuzar::id_mix(pid, 3), chip), vuzar::boxel_fit(12), vuzar::boxel_fixed(14));
        }
        close(b);
        open(b, vuzar::id_mix(pid, 4), config(vuzar::boxel_fixed(40), vuzar::boxel_fit()));
        b.boxes.back().measure = measured;
        close(b);
        text(b, vuzar::id_mix(pid, 5), "a label of a panel", vuzar::text_wrap_t::WORDS);
        for (int64_t cell = 0; cell < 10; ++cell) {
            leaf(b, vuzar::id_mix(vuzar::id_mix(pid, 6), cell), vuzar::boxel_grow(0, 30), vuzar::boxel_grow());
        }
        open(b, vuzar::id_mix(pid, 7), config(vuzar::boxel_fit(), vuzar::boxel_fit()));
        vuzar::boxel_float_config_t tip;
        tip.attach_to_parent = true;
        tip.parent_point = vuzar::boxel_attach_point_t::LEFT_BOTTOM;
        tip.z = (int16_t)(panel % 3);
        tip.keep_on_screen = true;
        vuzar::boxel_float(b, tip);
        leaf(b, vuzar::id_mix(vuzar::id_mix(pid, 7), 0), vuzar::boxel_fixed(100), vuzar::boxel_fixed(16));
        close(b);
        close(b);
    }
    close(b);
    vuzar::boxel_end(b);
    return (int64_t)b.boxes.size();
}

TEST(BoxelAllocations, AStableTreeAllocatesNothingPerFrame) {
    boxel_t b;
    b.wrap_words = wrap_words;
    // The hook's own vector proves the counter sees allocations at all.
    counting = true;
    std::vector<int> probe(3);
    counting = false;
    ASSERT_GT(allocations.load(), 0);

    int64_t boxes = 0;
    for (int warm = 0; warm < 3; ++warm) boxes = build(b);
    ASSERT_GE(boxes, 10000);
    allocations = 0;
    counting = true;
    for (int frame = 0; frame < 5; ++frame) build(b);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(b.walk.size(), 20000u);
}

}  // namespace
