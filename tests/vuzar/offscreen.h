// The 800 by 600 offscreen target that the drawing tests draw into under the test display,
// opened once per test program, and the read-back of one frame as frame drawing ends it.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "vuzar/draw/backends/gl.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/ui.h"

namespace offscreen {

using rgba_t = std::array<uint8_t, 4>;

inline testing::AssertionResult open() {
    static bool opened = false;
    if (opened) return testing::AssertionSuccess();
    vuzar::open_result_t result = vuzar::window_open("vornel test", 800, 600, true, -1, -1, 0);
    if (!result.ok) return testing::AssertionFailure() << result.error;
    opened = true;
    return testing::AssertionSuccess();
}

// Submits the draw list with a read-back over the background and frees the frame's textures.
inline std::vector<uint8_t> frame(vuzar::color_t background) {
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(vuzar::submit(vuzar::ui_gl_state(), vuzar::draw_list().vertices, vuzar::draw_list().commands,
                              background, &pixels));
    vuzar::textures_free();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
}

inline rgba_t at(const std::vector<uint8_t>& pixels, int x, int y) {
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * 800 + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A fixture over the target: opened once per program; each test starts with an empty draw list
// and clip stack, nothing untracked.
class fixture_t : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(open()); }
    void SetUp() override {
        vuzar::draw_list_empty();
        vuzar::clip_stack_empty();
        vuzar::draw_list().untracked = false;
    }
    static rgba_t at(const std::vector<uint8_t>& pixels, int x, int y) { return offscreen::at(pixels, x, y); }
};

}  // namespace offscreen
