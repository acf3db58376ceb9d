// A steady tree allocates nothing per frame: after a few warm-up frames, declaring the same
// 10 000 rows (100 open folders of 99 rows, scrolled to the middle), building the rows near the
// view, filling their seen state and making the frame key makes no heap allocation, and the
// frame key of the idle tree stays the same, so its frames are not drawn again. This
// program replaces the global operator new and delete to count them, so it stands alone.
#include <gtest/gtest.h>

#include <memory>

#include "base/arena.h"
#include "support/counting_new.h"
#include "text_fonts.h"
#include "vuzar/draw/frame_key.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/trees.h"

using counting_new::allocations;
using counting_new::counting;

using namespace vuzar;

namespace trees_alloc_test {

void build(ui_t& ui, tree_state_t& tree) {
    // The frame input empties the frame's storage before every build.
    base::arena_reset(base::frame_arena());
    build_begin(ui, 1280, 800);
    tree_begin(ui, p_id("tree"), tree, boxel_fixed(300), boxel_fixed(600), 24);
    tree_gap(ui, tree, 4);
    tree_row_options_t o;
    o.enabled = o.selectable = o.focusable = true;
    o.expanded_at_first = true;
    o.name = "row";
    o.detail = "int";
    for (int64_t f = 0; f < 100; ++f) {
        const id_t folder = id_mix(p_id("folder"), f);
        if (!tree_row(ui, tree, folder, "folder", "folder", true, f == 50, o)) continue;
        for (int64_t c = 0; c < 99; ++c) tree_row(ui, tree, id_mix(folder, c), "column", "", false, false, o);
        tree_folder_end(ui, tree);
    }
    tree_end(ui, tree);
    build_end(ui);
}

TEST(TreesAlloc, SteadyFramesAllocateNothing) {
    text_fonts::set_up();
    theme_reset();
    theme_copy_for_frame();
    auto owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    auto tree = std::make_unique<tree_state_t>();
    key_bytes_t key;
    key_bytes_t last;
    for (int frame = 0; frame < 8; ++frame) {
        if (frame == 1) tree->scroll.position[1] = -120000;
        counting = frame >= 5;
        allocations = 0;
        build(ui, *tree);
        widgets_fill_seen(ui);
        key.clear();
        bool keyable = true;
        for (widget_record_t& record : ui.widgets.records) keyable = widget_frame_key(ui, key, record) && keyable;
        counting = false;
        ASSERT_EQ(tree->rows.size(), 10000u);
        if (frame >= 5) {
            EXPECT_EQ(allocations, 0) << "frame " << frame;
            EXPECT_LT(tree->built_count, 100);
            EXPECT_GT(tree->built_count, 20);
            EXPECT_TRUE(keyable);
            EXPECT_EQ(key, last) << "frame " << frame;
        }
        last = key;
    }
    ui_destroy(ui);
}

}  // namespace
