// A canvas on the offscreen target: its picture is the caller's, so a frame that shows one is
// drawn every time, while the same frame without it is skipped by its key; a canvas with a key
// procedure is skipped while what it keys stays the same.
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

namespace pictures_ui_test {

void paint_keyed(ui_t&, id_t, rect_t rect, void* data) {
    draw_rect(rect, {0, static_cast<float>(*static_cast<int*>(data) % 2), 0, 1});
}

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

    int keyed = 0;  // what the keyed canvas's key procedure reads
    static bool key_of(ui_t&, id_t, void* data, key_bytes_t& key) {
        key_put(key, static_cast<int64_t>(*static_cast<int*>(data)));
        return true;
    }

    void frame(bool with_canvas, bool with_key = false) {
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
        if (with_key) {
            canvas_decl_t c;
            c.width = boxel_fixed(60);
            c.height = boxel_fixed(60);
            c.key = key_of;
            canvas(ui, p_id("keyed"), paint_keyed, &keyed, c);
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

// The keyed canvas keys a value of the test's, so frames are drawn only when the value changes.
TEST_F(CanvasFrames, AKeyedCanvasIsDrawnOnlyWhenItsKeyChanges) {
    frame(false, true);
    frame(false, true);
    frame_draw_counts_t before = frame_draw_counts();
    frame(false, true);
    EXPECT_EQ(frame_draw_counts().key_skips - before.key_skips, 1u);
    EXPECT_EQ(frame_draw_counts().walks - before.walks, 0u);
    keyed = 7;
    before = frame_draw_counts();
    frame(false, true);
    EXPECT_EQ(frame_draw_counts().walks - before.walks, 1u);
    EXPECT_EQ(frame_draw_counts().key_skips - before.key_skips, 0u);
}

}  // namespace
