// Frame drawing on the offscreen target: the picture of a build (culling at the one-pixel
// tolerance, the focus ring over the row's later children), and which frames are skipped by
// their key, walked but not submitted, or drawn in full.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "offscreen.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"
#include "vuzar/widgets/labels.h"
#include "vuzar/widgets/looks.h"

using namespace vuzar;

namespace frame_draw_ui_test {

// An image texture made behind the draw list's back, as a picture it does not track.
uint64_t untracked_texture = 0;

// A fill of the widget's colour; flag 1 owes it a focus ring, flag 2 draws it escaping every
// clip (so culling alone decides whether it shows), flag 4 draws the untracked texture too.
void fill_draw(ui_t& ui, widget_record_t& r, rect_t rect) {
    if (r.config.flags & 2) push_clip({0, 0, 800, 600}, false);
    draw_rect(rect, r.config.color);
    if (r.config.flags & 2) pop_clip();
    if (r.config.flags & 1) draw_focus_ring(ui, r, rect, 0);
    if (r.config.flags & 4) draw_texture_rect(rect, untracked_texture, 0, 0, 1, 1, {1, 1, 1, 1});
}
bool no_key(const widget_record_t&, key_bytes_t&) {
    return false;
}
widget_kind_t fill_kind(bool keyable) {
    widget_kind_t k;
    k.name = keyable ? "fill" : "unkeyable fill";
    k.draw = fill_draw;
    k.stays_in = stays_in_box;
    k.frame_key = keyable ? frame_key_plain : no_key;
    return k;
}
const widget_kind_t FILL = fill_kind(true);
const widget_kind_t UNKEYABLE = fill_kind(false);

constexpr color_t RED{1, 0, 0, 1}, GREEN{0, 1, 0, 1}, BLUE{0, 0, 1, 1};

boxel_box_config_t fixed(float w, float h) {
    boxel_box_config_t c;
    c.width = boxel_fixed(w);
    c.height = boxel_fixed(h);
    return c;
}

widget_config_t fill(color_t color, uint64_t flags = 0) {
    widget_config_t c;
    c.color = color;
    c.flags = flags;
    return c;
}

offscreen::rgba_t rgba(color_t c) {
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(v * 255)); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

class FrameDraw : public offscreen::fixture_t {
  protected:
    std::unique_ptr<ui_t> owned = std::make_unique<ui_t>();
    ui_t& ui = *owned;

    void SetUp() override {
        offscreen::fixture_t::SetUp();
        theme_reset();
        set_ui_zoom(1);
        theme_copy_for_frame();
        font_flush_sheet();
    }
    void TearDown() override { ui_destroy(ui); }

    void build(const std::function<void()>& body) {
        build_begin(ui, 800, 600);
        body();
        build_end(ui);
    }
    void leaf(const widget_kind_t& kind, const char* name, boxel_box_config_t box, widget_config_t config,
              bool control = false) {
        if (control) {
            control_t c;
            c.focusable = true;
            widget_begin(ui, kind, p_id(name), box, config, c);
        } else {
            widget_begin(ui, kind, p_id(name), box, config);
        }
        boxel_box_end(ui.layout);
    }
    // The picture the last submitted frame left in the offscreen framebuffer, rows top first.
    std::vector<uint8_t> picture() {
        std::vector<uint8_t> pixels(800 * 600 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<uint8_t> flipped(pixels.size());
        for (int y = 0; y < 600; ++y) {
            std::copy_n(pixels.begin() + (599 - y) * 800 * 4, 800 * 4, flipped.begin() + y * 800 * 4);
        }
        return flipped;
    }
};

// A widget just outside a clipping box is culled only past the one-pixel tolerance; it draws
// escaping the clip, so the picture shows whether it was drawn.
TEST_F(FrameDraw, CullingKeepsWidgetsWithinOnePixelOfTheClip) {
    struct case_t {
        float gap;
        bool drawn;
    };
    for (case_t c : {case_t{1.0f, true}, case_t{1.01f, false}}) {
        SCOPED_TRACE(c.gap);
        build([&] {
            boxel_box_config_t strip = fixed(100, 40);
            strip.scroll_x = true;  // clips along x
            widget_begin(ui, FILL, p_id("strip"), strip, fill(BLUE));
            leaf(FILL, "spacer", fixed(100 + c.gap, 40), fill({0, 0, 0, 0}));
            leaf(FILL, "outside", fixed(30, 40), fill(RED, 2));
            boxel_box_end(ui.layout);
        });
        frame_draw(ui);
        std::vector<uint8_t> pixels = picture();
        EXPECT_EQ(at(pixels, 50, 20), rgba(BLUE));
        EXPECT_EQ(at(pixels, 115, 20), c.drawn ? rgba(RED) : rgba(frame_colors().window_bg));
    }
}

// A row of two buttons 2 px apart: the first one's ring, grown 3 px, is drawn after the row's
// last button, so it covers the second button's left column.
TEST_F(FrameDraw, TheFocusRingIsDrawnInAccentOverTheRowsLaterChildren) {
    auto scene = [&] {
        boxel_box_config_t row = fixed(200, 60);
        row.padding = {20, 20, 20, 20};
        row.gap = 2;
        widget_begin(ui, FILL, p_id("row"), row, fill({0, 0, 0, 0}));
        leaf(FILL, "b1", fixed(20, 20), fill(RED, 1), true);
        leaf(FILL, "b2", fixed(20, 20), fill(GREEN, 1), true);
        boxel_box_end(ui.layout);
    };
    build(scene);
    ui.input.focus_id = p_id("b1");
    ui.input.keyboard_focus = true;
    build(scene);
    frame_draw(ui);
    std::vector<uint8_t> pixels = picture();
    const offscreen::rgba_t accent = rgba(frame_colors().accent);
    // b1 covers x 20..40, b2 x 42..62, both y 20..40; the ring is 1 px wide at 17 and 42.
    EXPECT_EQ(at(pixels, 30, 30), rgba(RED));
    EXPECT_EQ(at(pixels, 17, 30), accent);
    EXPECT_EQ(at(pixels, 42, 30), accent);  // over b2
    EXPECT_EQ(at(pixels, 43, 30), rgba(GREEN));
    EXPECT_EQ(at(pixels, 30, 17), accent);
    EXPECT_EQ(at(pixels, 30, 42), accent);
    EXPECT_EQ(at(pixels, 16, 30), rgba(frame_colors().window_bg));
}

// Which frames walk and which submit: each step changes one thing (or nothing) before the
// build and the frame.
TEST_F(FrameDraw, AnUnchangedFrameIsSkippedAndEveryVisibleChangeIsDrawn) {
    theme_t plain;
    plain.name = "plain";
    theme_t other = plain;
    other.name = "other";
    other.dark.window_bg = {0.3f, 0.1f, 0.1f, 1};
    theme_register(plain);
    theme_register(other);
    bool keyable = true;
    color_t color = RED;
    uint64_t flags = 0;
    uint64_t texture = 0;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    untracked_texture = gl_create_texture(pixel, 1, 1);
    auto scene = [&] { leaf(keyable ? FILL : UNKEYABLE, "w", fixed(50, 50), fill(color, flags)); };
    auto use_theme = [](const char* name) {
        theme_use(name);
        theme_copy_for_frame();
    };
    struct step_t {
        const char* what;
        std::function<void()> change;
        uint64_t walks, submits;
    };
    const step_t steps[] = {
        {"first frame", [] {}, 1, 1},
        {"the same again: skipped by its key", [] {}, 0, 0},
        {"and again", [] {}, 0, 0},
        {"a widget's colour", [&] { color = GREEN; }, 1, 1},
        {"only window_bg", [&] { use_theme("other"); }, 1, 1},
        {"back", [&] { use_theme("plain"); }, 1, 1},
        {"a texture made", [&] { texture = create_texture(pixel, 1, 1); }, 1, 1},
        {"a texture freed", [&] { destroy_texture(texture); }, 1, 1},
        {"a new letter in the sheet", [&] { font_add_image(pixel, 1, 1); }, 1, 1},
        {"unchanged after it", [] {}, 0, 0},
        {"an untracked texture is drawn", [&] { flags = 4; }, 1, 1},
        {"and leaves no reference", [] {}, 1, 1},
        {"without it", [&] { flags = 0; }, 1, 1},
        {"unchanged after it", [] {}, 0, 0},
        {"an unkeyable widget is walked, its picture unchanged", [&] { keyable = false; }, 1, 0},
        {"walked again but the same picture", [] {}, 1, 0},
        {"still the same", [] {}, 1, 0},
        {"a new letter: submitted although the same", [&] { font_add_image(pixel, 1, 1); }, 1, 1},
    };
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        build(scene);
        frame_draw_counts_t before = frame_draw_counts();
        frame_draw(ui);
        const frame_draw_counts_t& after = frame_draw_counts();
        EXPECT_EQ(after.walks - before.walks, step.walks);
        EXPECT_EQ(after.submits - before.submits, step.submits);
        textures_free();
    }
    theme_reset();
}

// A frame that changes a little is drawn and presented only where it changed, and leaves the
// picture the whole frame draws, pixel for pixel: after a caret's blink (its triangles gone and
// back) and after a typed letter (a longer line, every triangle after it moved in the list).
TEST_F(FrameDraw, AFrameDrawnInPartLeavesThePictureTheWholeFrameDraws) {
    std::string line = "select name, email from users where id = 4";
    bool caret = true;
    auto scene = [&] {
        leaf(FILL, "bar", fixed(100, 24), fill(GREEN));
        label(ui, p_id("line"), line);
        if (caret) leaf(FILL, "caret", fixed(2, 16), fill(RED));
        leaf(FILL, "after", fixed(100, 40), fill(BLUE));
    };
    build(scene);
    frame_draw(ui);
    std::vector<uint8_t> last = picture();
    struct step_t {
        const char* what;
        std::function<void()> change;
    };
    const step_t steps[] = {
        {"the caret blinks off", [&] { caret = false; }},
        {"and on", [&] { caret = true; }},
        {"a letter typed", [&] { line.insert(12, "s"); }},
        {"a letter typed while the caret is off", [&] { line.insert(7, "d"), caret = false; }},
    };
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        build(scene);
        const frame_draw_counts_t before = frame_draw_counts();
        frame_draw(ui);
        EXPECT_EQ(frame_draw_counts().submits - before.submits, 1u);
        EXPECT_EQ(frame_draw_counts().parts - before.parts, 1u);
        std::vector<uint8_t> part = picture();
        EXPECT_NE(part, last);
        frame_reference_reset();
        build(scene);
        const uint64_t parts = frame_draw_counts().parts;
        frame_draw(ui);
        EXPECT_EQ(frame_draw_counts().parts, parts);
        last = picture();
        size_t differing = 0;
        for (size_t i = 0; i < part.size(); i += 4) differing += std::memcmp(&part[i], &last[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << "pixels that differ from the whole frame's";
    }
}

// The reference belongs to its ui: the ui destroyed and built again draws its first frame in
// full, though its key and picture are the same.
TEST_F(FrameDraw, ADestroyedUiLeavesNoReference) {
    auto scene = [&] { leaf(FILL, "w", fixed(50, 50), fill(RED)); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        uint64_t submits = frame_draw_counts().submits;
        build(scene);
        frame_draw(ui);
        build(scene);
        frame_draw(ui);
        EXPECT_EQ(frame_draw_counts().submits - submits, 1u);
        ui_destroy(ui);
    }
}

// A new target holds no picture yet: opening it makes the next frame draw in full, though
// nothing of the frame changed.
TEST_F(FrameDraw, ANewTargetDrawsTheNextFrameInFull) {
    auto scene = [&] { leaf(FILL, "w", fixed(50, 50), fill(RED)); };
    build(scene);
    frame_draw(ui);
    build(scene);
    uint64_t submits = frame_draw_counts().submits;
    frame_draw(ui);
    EXPECT_EQ(frame_draw_counts().submits, submits);
    ASSERT_TRUE(window_open("vornel test", 800, 600, true, -1, -1, 0).ok);
    font_sheet_take_dirty();  // as for a frame that draws no letters: only the new target matters
    build(scene);
    frame_draw(ui);
    EXPECT_EQ(frame_draw_counts().submits, submits + 1);
    font_sheet_resend();  // the sheet the test held back, for the tests after this one
}

TEST_F(FrameDraw, TheFramesTemporaryStorageIsResetAtItsEnd) {
    build([&] { leaf(FILL, "w", fixed(50, 50), fill(RED)); });
    EXPECT_EQ(base::arena_text("a label of this frame"), "a label of this frame");
    EXPECT_GT(base::frame_arena().used, 0u);
    frame_draw(ui);
    EXPECT_EQ(base::frame_arena().used, 0u);
    EXPECT_EQ(base::frame_arena().chunk, 0u);
}

}  // namespace frame_draw_ui_test
