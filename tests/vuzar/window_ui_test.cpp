// A real GLFW window under the test display: its context, its place and size rules, the
// clipboard, and that what it draws reads back exactly as the same frame drawn offscreen.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/frame_draw.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/platform/gl_renderer.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace window_ui_test {

constexpr color_t BACKGROUND{0.15f, 0.15f, 0.2f, 1}, RED{1, 0, 0, 1}, WHITE{1, 1, 1, 1};

class Window : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool opened = false;
        if (opened) return;
        open_result_t result = window_open("Vornel", 640, 480, false, -1, -1, 1);
        ASSERT_TRUE(result.ok) << result.error;
        opened = true;
    }
};

TEST_F(Window, HasAnOpenGL32CoreContext) {
    const window_state_t& window = platform_window();
    ASSERT_NE(window.handle, nullptr);
    EXPECT_EQ(ui_gl_state().window, window.handle);
    EXPECT_EQ(ui_gl_state().framebuffer, 0u);
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 32) << major << "." << minor;
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_EQ(window.scale, 1.0f);
    EXPECT_EQ(window.title_bar.kind, 0);  // the system draws the title bar of a real window
    EXPECT_TRUE(p_redraw_requested());
}

// The test display renders in software (Mesa's llvmpipe), which holds every buffer in main
// memory: the window has only the colour buffers the drawing uses.
TEST_F(Window, OnASoftwareRendererHasNoMultisampleOrDepthBuffers) {
    ASSERT_FALSE(platform_gl_renderer_accelerated());
    GLint samples = -1, depth = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depth);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(depth, GL_NONE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Window, OpensAtTheWorkAreaCornerAndKeepsItsSizeRules) {
    // The display has no window manager: the work area is the whole 1920 by 1080 screen and
    // the window has no frame.
    window_place_t place = window_place_on_screen();
    EXPECT_EQ(place.x, 0);
    EXPECT_EQ(place.y, 0);
    EXPECT_EQ(place.width, 640);
    EXPECT_EQ(place.height, 480);
    platform_set_window_least_size(900.5f, 600);
    EXPECT_EQ(platform_window().least_width, 901);
    EXPECT_EQ(platform_window().largest_width, 1920);
    EXPECT_EQ(platform_window().largest_height, 1080);
    platform_set_window_least_size(0, 0);
}

TEST_F(Window, ClipboardKeepsTextOutsideTheBasicPlane) {
    const std::string text =
        "sel\xF0\x9F\x98\x80"
        "ct \xE2\x82\xAC \xF0\x9D\x84\x9E";
    clipboard_set(text);
    EXPECT_EQ(clipboard_get(), text);
}

// Opaque, axis-aligned content of every kind: fills, gradients along one axis, a letter-sheet
// picture and an image texture. (A gradient with four unrelated corners is not: the window may
// multisample, and pixels on the diagonal between its two triangles then blend both.)
void draw_content(uint64_t image, sheet_uv_t picture) {
    draw_list_empty();
    clip_stack_empty();
    draw_rect({10.4f, 10.6f, 20, 20}, RED);
    draw_gradient_rect({50, 10, 64, 32}, RED, WHITE, RED, WHITE);
    draw_gradient_rect({50, 50, 64, 32}, RED, RED, {0, 0, 1, 1}, {0, 0, 1, 1});
    push_clip({130, 0, 40, 480}, false);
    draw_rect({120, 10, 100, 30}, {0.2f, 0.6f, 0.4f, 1});
    pop_clip();
    draw_sheet_rect({200, 10, 4, 4}, picture.u0, picture.v0, picture.u1, picture.v1, WHITE);
    draw_texture_rect({220, 10, 32, 8}, image, 0, 0, 1, 1, WHITE);
}

TEST_F(Window, ReadBackEqualsTheOffscreenFrame) {
    std::vector<uint8_t> picture;
    for (int i = 0; i < 16; ++i) picture.insert(picture.end(), {255, 128, 0, 255});
    const uint8_t image[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

    // Each GL context has its own texture names: the image is made in each.
    sheet_uv_t uv = font_add_image(picture.data(), 4, 4);
    uint64_t window_image = create_texture(image, 4, 1);
    draw_content(window_image, uv);
    std::vector<uint8_t> on_window;
    ASSERT_TRUE(submit(ui_gl_state(), draw_list().vertices, draw_list().commands, BACKGROUND, &on_window));
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    gl_state_t offscreen = gl_init_offscreen(640, 480);
    font_sheet_resend();  // the new context's sheet texture is empty
    uint64_t offscreen_image = create_texture(image, 4, 1);
    draw_content(offscreen_image, uv);
    std::vector<uint8_t> on_target;
    ASSERT_TRUE(submit(offscreen, draw_list().vertices, draw_list().commands, BACKGROUND, &on_target));
    ASSERT_EQ(on_window.size(), 640u * 480 * 4);
    ASSERT_EQ(on_target.size(), on_window.size());
    size_t differ = 0;
    for (size_t i = 0; i < on_window.size(); ++i) differ += on_window[i] != on_target[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(on_window[(11 * 640 + 10) * 4], 255);  // the snapped red rect is there at all

    destroy_texture(offscreen_image);
    textures_free();
    gl_make_current(ui_gl_state());
    destroy_texture(window_image);
    textures_free();
}

TEST_F(Window, RowsFlipAroundTheMiddleOfAnOddHeight) {
    gl_state_t odd = gl_init_offscreen(2, 5);
    font_sheet_resend();
    window_state_t& window = platform_window();
    int32_t width = window.width, height = window.height;
    window.width = 2;  // vertices are made for the target's size
    window.height = 5;
    draw_list_empty();
    draw_rect({0, 0, 2, 1}, RED);    // top row
    draw_rect({0, 2, 1, 1}, WHITE);  // middle row, left
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(submit(odd, draw_list().vertices, draw_list().commands, {0, 0, 0, 1}, &pixels));
    window.width = width;
    window.height = height;
    gl_make_current(ui_gl_state());
    ASSERT_EQ(pixels.size(), 2u * 5 * 4);
    auto pixel = [&](int x, int y) { return pixels[(static_cast<size_t>(y) * 2 + x) * 4]; };
    EXPECT_EQ(pixel(0, 0), 255);
    EXPECT_EQ(pixel(1, 0), 255);
    EXPECT_EQ(pixel(0, 2), 255);
    EXPECT_EQ(pixel(1, 2), 0);
    EXPECT_EQ(pixel(0, 4), 0);
}

// The window keeps the cursor it was given: the system is asked only when the kind changes.
TEST_F(Window, TheCursorChangesOnlyWhenItsKindDoes) {
    struct step_t {
        cursor_kind_t kind;
        uint64_t changes;  // system calls this step makes
    };
    const step_t steps[] = {
        {cursor_kind_t::ARROW, 0},     {cursor_kind_t::ARROW, 0},     {cursor_kind_t::RESIZE_WE, 1},
        {cursor_kind_t::RESIZE_WE, 0}, {cursor_kind_t::RESIZE_NS, 1}, {cursor_kind_t::TEXT, 1},
        {cursor_kind_t::ARROW, 1},     {cursor_kind_t::ARROW, 0},
    };
    for (const step_t& step : steps) {
        uint64_t before = platform_cursor_changes();
        platform_set_cursor(step.kind);
        EXPECT_EQ(platform_cursor_changes() - before, step.changes) << static_cast<int>(step.kind);
        EXPECT_EQ(platform_window().cursor, step.kind);
    }
}

// A real window draws and presents every frame, unchanged or not: its frames are never keyed.
TEST_F(Window, FrameDrawingSubmitsEveryCall) {
    ui_t ui;
    for (int frame = 0; frame < 3; ++frame) {
        build_begin(ui, 640, 480);
        build_end(ui);
        frame_draw_counts_t before = frame_draw_counts();
        frame_draw(ui);
        EXPECT_EQ(frame_draw_counts().submits - before.submits, 1u);
        EXPECT_EQ(frame_draw_counts().keys, before.keys);
    }
    ui_destroy(ui);
}

}  // namespace
