// A canvas on the offscreen target: its picture is the caller's, so a frame that shows one is
// drawn every time, while the same frame without it is skipped by its key.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "offscreen.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/basic.h"
#include "vuzar/widgets/pictures.h"

using namespace vuzar;

namespace {

void paint(ui_t&, id_t, rect_t rect, void* data) {
    *static_cast<int*>(data) += 1;
    draw_rect(rect, {0, 0, 1, 1});
}

class CanvasFrames : public offscreen::fixture_t {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;
    int painted = 0;

    void SetUp() override {
        offscreen::fixture_t::SetUp();
        theme_reset();
        set_ui_zoom(1);
        theme_copy_for_frame();
        font_flush_sheet();
    }
    void TearDown() override { ui_destroy(ui); }

    void frame(bool with_canvas) {
        build_begin(ui, 800, 600);
        box_decl_t d;
        d.width = boxel_fixed(100);
        d.height = boxel_fixed(40);
        box_begin(ui, p_id("fill"), d, {1, 0, 0, 1});
        box_end(ui);
        if (with_canvas) {
            canvas_decl_t c;
            c.width = boxel_fixed(60);
            c.height = boxel_fixed(60);
            canvas(ui, p_id("canvas"), paint, &painted, c);
        }
        build_end(ui);
        frame_draw(ui);
    }
};

TEST_F(CanvasFrames, AFrameWithACanvasIsAlwaysDrawn) {
    for (bool with_canvas : {true, false}) {
        SCOPED_TRACE(with_canvas ? "with a canvas" : "without");
        frame(with_canvas);
        frame(with_canvas);
        frame_draw_counts_t before = frame_draw_counts();
        int painted_before = painted;
        frame(with_canvas);
        const frame_draw_counts_t& after = frame_draw_counts();
        EXPECT_EQ(after.key_skips - before.key_skips, with_canvas ? 0u : 1u);
        EXPECT_EQ(after.walks - before.walks, with_canvas ? 1u : 0u);
        EXPECT_EQ(painted - painted_before, with_canvas ? 1 : 0);
    }
}

}  // namespace
