// Shapes and lines drawn into an 800 by 600 offscreen target on Mesa under the test display and
// read back. Where the snapping and the corner pictures make a pixel exact, it is compared
// exactly: straight edges, corner coverage, borders, shadows, stripes, and lines of width 1 and
// 2 placed on pixel centres and edges.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/lines.h"
#include "vuzar/draw/shapes.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/offscreen.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace shapes_ui_test {

using offscreen::rgba_t;

constexpr color_t BACKGROUND{0, 0, 0.25f, 1}, RED{1, 0, 0, 1};
constexpr rgba_t BG{0, 0, 64, 255}, FULL{255, 0, 0, 255};

// The corner coverage of picture pixel (j, i) for radius n and ring width q (quarter pixels),
// sampled 4 x 4 as the corner pictures are: the alpha byte, which is also the red byte of a red
// shape over the background.
uint8_t coverage(int j, int i, int n, int q) {
    int count = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            float dx = j + (2 * sx + 1) / 8.0f - n, dy = i + (2 * sy + 1) / 8.0f - n;
            float d2 = dx * dx + dy * dy;
            if (!(d2 < static_cast<float>(n * n))) continue;
            if (q > 0) {
                float f = d2 > 0 ? 0.4f * std::fabs(2 * dx * dy) / d2 : 0.0f;
                float edge = n - q / 4.0f - f;
                if (d2 < edge * edge) continue;
            }
            ++count;
        }
    }
    return static_cast<uint8_t>(count * 255 / 16);
}

class Shapes : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(offscreen::open()); }
    void SetUp() override {
        theme_reset();
        theme_copy_for_frame();
        draw_list_empty();
        clip_stack_empty();
    }
    void TearDown() override { theme_reset(); }
    void frame() {
        pixels = offscreen::frame(BACKGROUND);
        draw_list_empty();
    }
    rgba_t at(int x, int y) const { return offscreen::at(pixels, x, y); }
    // Red with the given alpha byte over the background, as the blender gives it.
    static rgba_t red_over(uint8_t alpha) {
        float a = alpha / 255.0f;
        return {alpha, 0, static_cast<uint8_t>(std::lround(64 * (1 - a))), 255};
    }
    void expect_red(int x, int y, uint8_t alpha) const {
        rgba_t got = at(x, y), want = red_over(alpha);
        EXPECT_EQ(got[0], want[0]) << x << "," << y;
        EXPECT_NEAR(got[2], want[2], 1) << x << "," << y;
    }
    // The pixels of a w by h area, one string row per pixel row: '#' full red, '.' background,
    // '?' anything else.
    std::vector<std::string> picture(int x, int y, int w, int h) const {
        std::vector<std::string> rows;
        for (int j = y; j < y + h; ++j) {
            std::string row;
            for (int i = x; i < x + w; ++i) row += at(i, j) == FULL ? '#' : at(i, j) == BG ? '.' : '?';
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<uint8_t> pixels;
};

TEST_F(Shapes, RoundedRectHasMirroredCornersAndSnappedEdges) {
    draw_rounded_rect({100.4f, 99.6f, 40, 30}, 6, RED);  // snaps to 100..140 by 100..130
    draw_rounded_rect({200, 100, 10, 4}, 8, RED);        // radius 2: half the short side
    draw_rounded_rect({300, 100, 10, 10}, 0.9f, RED);    // below one pixel: square
    frame();
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            uint8_t a = coverage(j, i, 6, 0);
            expect_red(100 + j, 100 + i, a);
            expect_red(139 - j, 100 + i, a);
            expect_red(100 + j, 129 - i, a);
            expect_red(139 - j, 129 - i, a);
        }
    }
    EXPECT_EQ(at(106, 100), FULL);
    EXPECT_EQ(at(133, 100), FULL);
    EXPECT_EQ(at(100, 106), FULL);
    EXPECT_EQ(at(120, 115), FULL);
    EXPECT_EQ(at(99, 115), BG);
    EXPECT_EQ(at(140, 115), BG);
    EXPECT_EQ(at(120, 99), BG);
    EXPECT_EQ(at(120, 130), BG);

    expect_red(200, 100, coverage(0, 0, 2, 0));
    expect_red(201, 101, coverage(1, 1, 2, 0));
    expect_red(209, 103, coverage(0, 0, 2, 0));
    EXPECT_EQ(at(205, 101), FULL);

    EXPECT_EQ(at(300, 100), FULL);
    EXPECT_EQ(at(309, 109), FULL);
}

TEST_F(Shapes, BordersRingsAndCircles) {
    draw_rounded_border({100, 200, 40, 30}, 6, RED, 1);
    draw_rounded_border({200, 200, 20, 20}, 3, RED, 5);  // wider than the radius: cut to 3
    draw_rect_border({300, 200, 20, 20}, RED, 2);
    draw_circle(420, 210, 5, RED);
    frame();
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) expect_red(100 + j, 200 + i, coverage(j, i, 6, 4));
    }
    EXPECT_EQ(at(120, 200), FULL);
    EXPECT_EQ(at(120, 229), FULL);
    EXPECT_EQ(at(100, 215), FULL);
    EXPECT_EQ(at(139, 215), FULL);
    EXPECT_EQ(at(120, 201), BG);
    EXPECT_EQ(at(101, 215), BG);

    EXPECT_EQ(at(210, 202), FULL);
    EXPECT_EQ(at(210, 203), BG);
    expect_red(200, 200, coverage(0, 0, 3, 12));

    EXPECT_EQ(picture(300, 200, 4, 3), (std::vector<std::string>{"####", "####", "##.."}));
    EXPECT_EQ(picture(316, 216, 4, 4), (std::vector<std::string>{"..##", "..##", "####", "####"}));

    // The circle: a disc of radius 5 round the point (420, 210), so its 10 x 10 box is 415..425
    // by 205..215, made of the four corners of the picture.
    EXPECT_EQ(at(420, 210), FULL);
    expect_red(415, 205, coverage(0, 0, 5, 0));
    expect_red(424, 214, coverage(0, 0, 5, 0));
    EXPECT_EQ(at(414, 210), BG);
    EXPECT_EQ(at(425, 210), BG);
}

TEST_F(Shapes, ACornerScaleOfZeroSquaresEverything) {
    theme_t t;
    t.name = "square";
    t.style.corner_scale = 0;
    theme_register(t);
    theme_copy_for_frame();
    draw_rounded_rect({100, 300, 20, 20}, 6, RED);
    draw_circle(150, 310, 5, RED);
    frame();
    EXPECT_EQ(picture(100, 300, 2, 2), (std::vector<std::string>{"##", "##"}));
    EXPECT_EQ(picture(145, 305, 10, 1), (std::vector<std::string>{"##########"}));
    EXPECT_EQ(at(144, 305), BG);
}

TEST_F(Shapes, SoftShadowLayersFadeOutward) {
    theme_copy_for_frame();  // shadow: black at alpha 0.14
    draw_soft_shadow({500, 300, 20, 20}, 0, 4, 0, 1, 2);
    frame();
    // Two layers under the box's edge, one in the outer ring, none beyond it.
    uint8_t one = static_cast<uint8_t>(std::lround(64 * 0.86f));
    uint8_t two = static_cast<uint8_t>(std::lround(one * 0.86f));
    EXPECT_EQ(at(510, 310)[2], two);
    EXPECT_EQ(at(510, 298)[2], two);
    EXPECT_EQ(at(510, 297)[2], one);
    EXPECT_EQ(at(510, 296)[2], one);
    EXPECT_EQ(at(510, 295), BG);
    EXPECT_EQ(at(521, 310)[2], two);
    EXPECT_EQ(at(523, 310)[2], one);
    EXPECT_EQ(at(524, 310), BG);
}

TEST_F(Shapes, UnevenBoxesAndLooks) {
    const float top_round[4] = {8, 8, 0, 0}, none[4] = {0, 0, 0, 0};
    draw_uneven_rect({100, 400, 40, 30}, top_round, none, RED, false);
    const float no_top[4] = {1, 1, 0, 1};
    draw_uneven_rect({200, 400, 40, 30}, none, no_top, RED, true);
    const float thick[4] = {20, 20, 1, 1};
    draw_uneven_rect({300, 400, 40, 30}, none, thick, RED, true);  // no inner box: drawn filled
    look_t look;
    look.fill = RED;
    draw_look_fill({400, 400, 10, 10}, look);
    frame();
    EXPECT_EQ(at(100, 400), BG);  // rounded, not anti-aliased
    EXPECT_EQ(at(104, 404), FULL);
    EXPECT_EQ(at(139, 400), BG);
    EXPECT_EQ(at(100, 429), FULL);  // square bottom corners
    EXPECT_EQ(at(139, 429), FULL);
    EXPECT_EQ(at(120, 400), FULL);

    EXPECT_EQ(picture(200, 400, 3, 3), (std::vector<std::string>{"#..", "#..", "#.."}));
    EXPECT_EQ(picture(237, 427, 3, 3), (std::vector<std::string>{"..#", "..#", "###"}));
    EXPECT_EQ(at(220, 400), BG);
    EXPECT_EQ(at(320, 415), FULL);
    EXPECT_EQ(at(405, 405), FULL);
}

TEST_F(Shapes, StripesRunDownToTheRight) {
    draw_stripes({600, 400, 8, 4}, RED, 1);  // 2 pixels wide, every 4
    frame();
    EXPECT_EQ(picture(599, 400, 10, 4), (std::vector<std::string>{
                                            ".##..##...",
                                            "..##..##..",
                                            "...##..##.",
                                            ".#..##..#.",
                                        }));
    EXPECT_TRUE(draw_list().clips.empty());
}

TEST_F(Shapes, LinesOfWidthOneAndTwo) {
    draw_line(100, 500.5f, 140, 500.5f, 1, RED);  // on a row's centres: one full row
    draw_line(100, 520, 140, 520, 2, RED);        // between two rows: two full rows
    draw_line(200.5f, 500, 200.5f, 540, 1, RED);  // vertical
    draw_line(300, 500, 340, 500, 0.5f, RED);     // like width 1
    frame();
    EXPECT_EQ(at(120, 500), FULL);
    EXPECT_EQ(at(120, 499), BG);
    EXPECT_EQ(at(120, 501), BG);
    EXPECT_NEAR(at(99, 500)[0], 128, 1);  // the fading band past the end
    EXPECT_EQ(at(98, 500), BG);
    EXPECT_EQ(at(120, 519), FULL);
    EXPECT_EQ(at(120, 520), FULL);
    EXPECT_EQ(at(120, 518), BG);
    EXPECT_EQ(at(120, 521), BG);
    EXPECT_EQ(at(99, 520), FULL);  // square caps: half the width past each end
    EXPECT_EQ(at(140, 520), FULL);
    EXPECT_EQ(at(98, 520), BG);
    EXPECT_EQ(at(141, 520), BG);
    EXPECT_EQ(at(200, 520), FULL);
    EXPECT_EQ(at(199, 520), BG);
    EXPECT_EQ(at(201, 520), BG);
    // Half-way between two rows a width-1 line is two half-covered rows.
    EXPECT_NEAR(at(320, 499)[0], 128, 1);
    EXPECT_NEAR(at(320, 500)[0], 128, 1);
}

TEST_F(Shapes, LinesAreCutExactlyAtTheClip) {
    push_clip({0, 0, 120, 600}, false);
    draw_line(100, 560, 140, 560, 2, RED);
    size_t before = draw_list().vertices.size();
    draw_line(200, 560, 240, 560, 2, RED);  // wholly outside
    EXPECT_EQ(draw_list().vertices.size(), before);
    pop_clip();
    frame();
    EXPECT_EQ(at(119, 559), FULL);
    EXPECT_EQ(at(119, 560), FULL);
    EXPECT_EQ(at(120, 560), BG);
    EXPECT_EQ(at(99, 560), FULL);
}

TEST_F(Shapes, DashesRunOnAcrossCorners) {
    // A dash of 6 with 4 before the corner continues for 2 after it; then a gap of 4.
    const point_t path[] = {{100, 580}, {104, 580}, {104, 600}};
    draw_dashed_polyline(path, 2, RED, 6, 4);
    frame();
    // Column 104 (centre 104.5) lies inside the vertical dashes of width 2 round x = 104.
    EXPECT_EQ(at(104, 582), FULL);
    EXPECT_EQ(at(104, 583), BG);
    EXPECT_EQ(at(104, 584), BG);
    EXPECT_EQ(at(104, 585), FULL);
    EXPECT_EQ(at(104, 592), FULL);
    EXPECT_EQ(at(104, 593), BG);
    EXPECT_EQ(at(104, 595), FULL);
}

TEST_F(Shapes, PatternedLines) {
    draw_patterned_line(600, 500, 5, 1, line_pattern_t::DOTTED, RED, false, 0, 0);
    draw_patterned_line(600, 510, 10, 1, line_pattern_t::DASHED, RED, false, 0, 0);
    draw_patterned_line(600, 520, 4, 1, line_pattern_t::DOUBLE, RED, false, 0, 0);
    draw_patterned_line(600, 530, 2.5f, 1, line_pattern_t::WAVY, RED, false, 0, 0);
    draw_patterned_line(700, 500, 4, 1, line_pattern_t::WAVY, RED, true, 0, 0);
    draw_patterned_line(700, 520, 4, 2, line_pattern_t::SOLID, RED, true, 0, 0);
    draw_patterned_line(720, 520, 4, 2, static_cast<line_pattern_t>(9), RED, true, 0, 0);
    frame();
    EXPECT_EQ(picture(600, 500, 6, 1), (std::vector<std::string>{"#.#.#."}));
    EXPECT_EQ(picture(600, 510, 11, 1), (std::vector<std::string>{"###..###..."}));
    EXPECT_EQ(picture(600, 520, 5, 3), (std::vector<std::string>{"####.", ".....", "####."}));
    EXPECT_EQ(picture(600, 530, 4, 2), (std::vector<std::string>{".#..", "#.#."}));
    EXPECT_EQ(picture(700, 500, 2, 4), (std::vector<std::string>{"#.", ".#", "#.", ".#"}));
    EXPECT_EQ(picture(700, 520, 3, 5), (std::vector<std::string>{"##.", "##.", "##.", "##.", "..."}));
    EXPECT_EQ(at(720, 520), BG);
}

}  // namespace
