// The whole drawing pipeline into an 800 by 600 offscreen target on Mesa under the test display:
// draw list, letter sheet, GL back end and read-back. Pixels are compared exactly.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/input/script_run.h"
#include "vuzar/offscreen.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace draw_ui_test {

using offscreen::rgba_t;

constexpr color_t BACKGROUND{0, 0, 0.25f, 1}, RED{1, 0, 0, 1}, BLUE{0, 0, 1, 1}, WHITE{1, 1, 1, 1};
constexpr rgba_t BACKGROUND_PIXEL{0, 0, 64, 255}, RED_PIXEL{255, 0, 0, 255}, BLUE_PIXEL{0, 0, 255, 255};

class Offscreen : public offscreen::fixture_t {
  protected:
    // Submits the draw list with a read-back and ends the frame as frame drawing does.
    std::vector<uint8_t> frame() { return offscreen::frame(BACKGROUND); }
    // Every pixel of the area (x, y, w, h) equals the pixels of another frame.
    static void expect_same_area(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y, int w,
                                 int h) {
        int differ = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) differ += at(a, i, j) != at(b, i, j);
        EXPECT_EQ(differ, 0);
    }
};

TEST_F(Offscreen, OpensWithoutAWindowAtScaleOne) {
    const window_state_t& window = platform_window();
    EXPECT_EQ(window.handle, nullptr);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_EQ(window.scale, 1.0f);
    EXPECT_NE(ui_gl_state().framebuffer, 0u);
    EXPECT_EQ(ui_gl_state().window, nullptr);
    platform_refresh_display_metrics();
    EXPECT_EQ(window.scale, 1.0f);
    EXPECT_EQ(window.width, 800);

    // An empty draw list still clears to the background.
    std::vector<uint8_t> pixels = frame();
    ASSERT_EQ(pixels.size(), 800u * 600 * 4);
    EXPECT_EQ(at(pixels, 0, 0), BACKGROUND_PIXEL);
    EXPECT_EQ(at(pixels, 799, 599), BACKGROUND_PIXEL);
}

// Nothing has packed a letter yet in this process: plain fills must still find the sheet's white
// block on the GPU.
TEST_F(Offscreen, RectsLandOnTheirSnappedPixels) {
    draw_rect({10.4f, 10.6f, 20, 20}, RED);  // edges round to x 10..30, y 11..31
    draw_rect({0, 0, 1, 1}, BLUE);           // the picture's top-left pixel
    std::vector<uint8_t> pixels = frame();
    EXPECT_EQ(at(pixels, 0, 0), BLUE_PIXEL);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255);  // the first four bytes are the top-left pixel
    int wrong = 0;
    for (int y = 1; y < 45; ++y) {
        for (int x = 1; x < 45; ++x) {
            bool inside = x >= 10 && x < 30 && y >= 11 && y < 31;
            wrong += at(pixels, x, y) != (inside ? RED_PIXEL : BACKGROUND_PIXEL);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Offscreen, AClipCutKeepsColoursAndTextureCoordinates) {
    // A 4 by 1 image of distinct colours stretched over 64 by 16 pixels, and a gradient: the
    // right halves drawn under a clip equal the same halves drawn whole.
    const uint8_t image[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    uint64_t texture = create_texture(image, 4, 1);
    ASSERT_NE(texture, 0u);
    auto draw = [&] {
        draw_texture_rect({100, 100, 64, 16}, texture, 0, 0, 1, 1, WHITE);
        draw_gradient_rect({100, 200, 64, 16}, RED, BLUE, RED, BLUE);
    };
    draw();
    std::vector<uint8_t> whole = frame();
    SetUp();
    push_clip({132, 0, 800, 600}, false);
    draw();
    pop_clip();
    std::vector<uint8_t> cut = frame();
    expect_same_area(whole, cut, 132, 100, 32, 16);
    expect_same_area(whole, cut, 132, 200, 32, 16);
    EXPECT_EQ(at(cut, 131, 105), BACKGROUND_PIXEL);
    EXPECT_EQ(at(cut, 131, 205), BACKGROUND_PIXEL);
    destroy_texture(texture);
    textures_free();
}

TEST_F(Offscreen, ATriangleWithAVertexOnTheClipEdgeIsDrawnWhole) {
    auto draw = [] { draw_triangle({300, 300}, {400, 350}, {300, 400}, RED, BLUE, WHITE); };
    draw();
    std::vector<uint8_t> whole = frame();
    SetUp();
    push_clip({250, 250, 150, 200}, false);  // right edge at x = 400
    draw();
    pop_clip();
    ASSERT_EQ(draw_list().vertices.size(), 3u);
    std::vector<uint8_t> clipped = frame();
    expect_same_area(whole, clipped, 290, 290, 120, 120);
}

TEST_F(Offscreen, ImageCommandsDrawFromTheirOwnTexture) {
    const uint8_t green[4] = {0, 255, 0, 255};
    uint64_t texture = create_texture(green, 1, 1);
    ASSERT_NE(texture, 0u);
    draw_rect({10, 10, 10, 10}, RED);
    draw_texture_rect({20, 10, 10, 10}, texture, 0, 0, 1, 1, WHITE);
    draw_rect({30, 10, 10, 10}, BLUE);
    ASSERT_EQ(draw_list().commands.size(), 3u);
    EXPECT_FALSE(draw_list().untracked);
    // Released in the middle of the frame that draws it: it still draws, and is gone after.
    uint64_t generation = draw_list().texture_generation;
    destroy_texture(texture);
    EXPECT_EQ(draw_list().texture_generation, generation + 1);
    std::vector<uint8_t> pixels = frame();
    EXPECT_EQ(at(pixels, 15, 15), RED_PIXEL);
    EXPECT_EQ(at(pixels, 25, 15), (rgba_t{0, 255, 0, 255}));
    EXPECT_EQ(at(pixels, 35, 15), BLUE_PIXEL);
    EXPECT_TRUE(draw_list().known_textures.empty());
    EXPECT_TRUE(draw_list().pending_free.empty());
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(texture)));
}

// A 4 by 4 picture of one colour, drawn 1:1 so each pixel samples one texel's centre.
void draw_picture_at(sheet_uv_t uv, float x, float y) {
    draw_sheet_rect({x, y, 4, 4}, uv.u0, uv.v0, uv.u1, uv.v1, WHITE);
}

std::vector<uint8_t> solid_picture(rgba_t color) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), color.begin(), color.end());
    return pixels;
}

// The sheet's GPU copy is only as tall as the rows in use need: a full-size one costs its 16 MiB
// at once in a driver that keeps textures in main memory. Growing keeps what it held (the top
// picture is not sent again), and texture coordinates keep meaning the same texels.
TEST_F(Offscreen, TheSheetTextureGrowsWithTheRowsInUse) {
    auto texture_rows = [] {
        GLint rows = 0;
        glBindTexture(GL_TEXTURE_2D, ui_gl_state().sheet_texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &rows);
        return rows;
    };
    font_flush_sheet();
    std::vector<uint8_t> red = solid_picture(RED_PIXEL);
    std::vector<uint8_t> blue = solid_picture(BLUE_PIXEL);
    sheet_uv_t top = font_add_image(red.data(), 4, 4);
    draw_picture_at(top, 100, 100);
    frame();
    EXPECT_LE(texture_rows(), 256);

    // A rectangle as wide as the sheet's row and 1000 rows high sends the next picture below it.
    font_alloc_sheet_rect(2040, 1000);
    sheet_uv_t low = font_add_image(blue.data(), 4, 4);
    EXPECT_EQ(low.v0, 1001.0f / 2048);
    EXPECT_EQ(font_sheet().dirty_first, 5);  // the top picture's rows are on the GPU already
    draw_picture_at(top, 100, 100);
    draw_picture_at(low, 200, 100);
    std::vector<uint8_t> pixels = frame();
    EXPECT_EQ(texture_rows(), 1024);
    for (int y = 100; y < 104; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(at(pixels, 100 + x, y), RED_PIXEL);
            EXPECT_EQ(at(pixels, 200 + x, y), BLUE_PIXEL);
        }
    }
}

TEST_F(Offscreen, AMidFrameFlushKeepsWhatWasDrawnRight) {
    font_flush_sheet();
    std::vector<uint8_t> green = solid_picture({0, 255, 0, 255});
    std::vector<uint8_t> yellow = solid_picture({255, 255, 0, 255});
    sheet_uv_t first = font_add_image(green.data(), 4, 4);
    draw_picture_at(first, 100, 100);
    // The next picture does not fit: the sheet is flushed in the middle of the frame and this
    // frame's sheet commands move to a snapshot.
    font_alloc_sheet_rect(2044, 2044);
    EXPECT_TRUE(draw_list().untracked);
    ASSERT_EQ(draw_list().pending_free.size(), 1u);
    uint64_t snapshot = draw_list().pending_free[0];
    EXPECT_EQ(draw_list().commands[0].texture, snapshot);
    // Packed again into the same place after another flush, with other pixels.
    sheet_uv_t second = font_add_image(yellow.data(), 4, 4);
    EXPECT_EQ(second.u0, first.u0);
    EXPECT_EQ(second.v0, first.v0);
    draw_picture_at(second, 200, 100);
    ASSERT_EQ(draw_list().commands.size(), 2u);
    EXPECT_EQ(draw_list().commands[1].texture, 0u);

    std::vector<uint8_t> pixels = frame();
    for (int y = 100; y < 104; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(at(pixels, 100 + x, y), (rgba_t{0, 255, 0, 255}));
            EXPECT_EQ(at(pixels, 200 + x, y), (rgba_t{255, 255, 0, 255}));
        }
    }
    EXPECT_TRUE(draw_list().pending_free.empty());
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(snapshot)));
}

TEST_F(Offscreen, OnlyTheChangedBandIsUploaded) {
    frame();  // nothing waits
    EXPECT_FALSE(font_sheet_has_dirty());
    uint64_t before = gl_sheet_bytes_uploaded();
    frame();
    EXPECT_EQ(gl_sheet_bytes_uploaded(), before);

    // Two changed bands between uploads go up as one band from the first to the last row.
    font_mark_changed(100, 11);
    font_mark_changed(500, 11);
    frame();
    EXPECT_EQ(gl_sheet_bytes_uploaded() - before, (511u - 100u) * 8192u);

    // A picture packed into rows the GPU already holds: exactly its own four rows go up.
    font_flush_sheet();
    font_alloc_sheet_rect(30, 40);  // rows 0 to 40 zeroed and sent
    frame();
    std::vector<uint8_t> red = solid_picture(RED_PIXEL);
    before = gl_sheet_bytes_uploaded();
    sheet_uv_t uv = font_add_image(red.data(), 4, 4);
    EXPECT_EQ(uv.u0, 33.0f / 2048);
    EXPECT_EQ(font_sheet().dirty_first, 0);
    EXPECT_EQ(font_sheet().dirty_end, 4);
    draw_picture_at(uv, 300, 300);
    std::vector<uint8_t> pixels = frame();
    EXPECT_EQ(gl_sheet_bytes_uploaded() - before, 4u * 8192u);
    EXPECT_EQ(at(pixels, 301, 301), RED_PIXEL);
}

TEST_F(Offscreen, AScriptRunDrawsOffscreenAtTheScriptsSizeAndScale) {
    gl_state_t ui_state = ui_gl_state();
    window_state_t saved = platform_window();
    script_run_t& script = script_run();
    script.running = true;
    script.screen_width = 401;
    script.screen_height = 300;
    script.scale = 1.5f;
    set_scale(0);  // the plain offscreen target of this process pinned scale 1.0
    open_result_t result = platform_create_window("vornel test", 1280, 860, -1, -1);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(ui_gl_state().width, 601);  // 601.5, cut to a whole pixel
    EXPECT_EQ(ui_gl_state().height, 450);
    EXPECT_NE(ui_gl_state().framebuffer, 0u);
    EXPECT_EQ(platform_window().width, 601);
    EXPECT_EQ(platform_window().scale, 1.5f);
    EXPECT_EQ(platform_window().handle, nullptr);
    script = script_run_t{};
    platform_window() = saved;
    ui_gl_state() = ui_state;
    gl_make_current(ui_state);
}

}  // namespace
