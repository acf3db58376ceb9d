// Drawing text through the whole pipeline into an 800 by 600 offscreen target under the test
// display, checked structurally: where the ink lies against the line box and the measured
// width, quarter-pixel phases, decorations, run inks, alignment with shortening, clipping, and
// long marked texts that draw only what the clip shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offscreen.h"
#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/text/draw_text.h"
#include "vuzar/ui.h"

using namespace vuzar;

namespace text_ui_test {

constexpr color_t BACKGROUND{0, 0, 0, 1}, WHITE{1, 1, 1, 1}, RED{1, 0, 0, 1};

// The ink of a frame: pixels that are not the black background.
struct ink_t {
    int left = 800, right = -1, top = 600, bottom = -1;  // inclusive bounds
    int64_t sum = 0;                                     // all channels
    double x_moment = 0;
    bool any() const { return right >= 0; }
    double centre_x() const { return x_moment / static_cast<double>(sum); }
};

class TextDrawing : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(offscreen::open()); }
    void SetUp() override {
        text_fonts::set_up();
        draw_list_empty();
        clip_stack_empty();
    }
    std::vector<uint8_t> frame() {
        std::vector<uint8_t> pixels = offscreen::frame(BACKGROUND);
        draw_list_empty();
        return pixels;
    }
    static const uint8_t* at(const std::vector<uint8_t>& p, int x, int y) {
        return p.data() + (static_cast<size_t>(y) * 800 + x) * 4;
    }
    static ink_t ink_of(const std::vector<uint8_t>& p, int x0 = 0, int y0 = 0, int x1 = 800, int y1 = 600) {
        ink_t ink;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* px = at(p, x, y);
                int v = px[0] + px[1] + px[2];
                if (v == 0) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.sum += v;
                ink.x_moment += static_cast<double>(v) * x;
            }
        return ink;
    }
    font_t* geist24 = font_get("Geist", 24, 0, font_kind_t::UI);
};

TEST_F(TextDrawing, InkLiesInsideTheLineBoxAndTheMeasuredWidth) {
    const std::string_view text = "Hello, World";
    float width = draw_text_at(geist24, text, 100, 100, WHITE, 0, 0, {}, 0, 0, {});
    EXPECT_EQ(width, font_measure(geist24, text, 0, 0));
    std::vector<uint8_t> first = frame();
    ink_t ink = ink_of(first);
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.left, 100);
    EXPECT_LE(ink.left, 104);  // "H" starts near the pen
    EXPECT_LE(ink.right, 100 + width);
    EXPECT_GE(ink.right, 100 + width - 6);
    EXPECT_GE(ink.top, 100);
    EXPECT_LT(ink.bottom, 100 + geist24->line_height);
    // The baseline: "H" stands on it, nothing but descenders (",") below.
    EXPECT_LE(ink.bottom, 100 + geist24->baseline + 5);
    ink_t above = ink_of(first, 0, 0, 800, static_cast<int>(100 + geist24->baseline));
    EXPECT_GT(above.sum, ink.sum * 9 / 10);

    // The same text drawn again is the same picture, from the cached letters.
    draw_text_at(geist24, text, 100, 100, WHITE, 0, 0, {}, 0, 0, {});
    EXPECT_EQ(frame(), first);
}

TEST_F(TextDrawing, ASheetFlushInsideAFrameKeepsWhatItAlreadyDrew) {
    auto draw_first = [&] { draw_text_at(geist24, "Before the flush", 50, 50, WHITE, 0, 0, {}, 0, 0, {}); };
    draw_first();
    std::vector<uint8_t> alone = frame();
    draw_first();
    font_flush_sheet();  // every letter is dropped; the quads above still show the old pictures
    EXPECT_EQ(geist24->ascii_letters['B' * 4], nullptr);
    draw_text_at(geist24, "After", 50, 150, WHITE, 0, 0, {}, 0, 0, {});
    std::vector<uint8_t> both = frame();
    EXPECT_EQ(ink_of(both, 0, 0, 800, 120).sum, ink_of(alone).sum);
    EXPECT_GT(ink_of(both, 0, 120, 800, 600).sum, 0);
    // The letters come back into the fresh sheet and draw the same picture.
    draw_first();
    EXPECT_EQ(frame(), alone);
}

TEST_F(TextDrawing, PensAtQuarterPixelsShiftTheLetters) {
    auto draw_at = [&](float x) {
        draw_text_at(geist24, "l", x, 200, WHITE, 0, 0, {}, 0, 0, {});
        return frame();
    };
    std::vector<uint8_t> whole = draw_at(300);
    std::vector<uint8_t> half = draw_at(300.5f);
    double shift = ink_of(half).centre_x() - ink_of(whole).centre_x();
    EXPECT_GT(shift, 0.3);
    EXPECT_LT(shift, 0.7);
    // 10.9 rounds to phase 4: the phase-0 picture one pixel on.
    EXPECT_EQ(draw_at(300.9f), draw_at(301));
}

TEST_F(TextDrawing, DecorationsAndRunInksFollowTheRuns) {
    const std::string_view text = "plain under struck";
    std::vector<text_run_t> runs = {
        {6, 5, {RED, text_tone_t::NORMAL, 0, TEXT_UNDERLINE}},
        {12, 6, {{}, text_tone_t::NORMAL, 0, TEXT_STRIKE}},
    };
    const float x = 50, y = 300;
    draw_text_at(geist24, text, x, y, WHITE, 0, 0, runs, 0, 0, {});
    std::vector<uint8_t> p = frame();
    const float under_left = x + font_measure(geist24, "plain ", 0, 0);
    const float under_right = under_left + font_measure(geist24, "under", 0, 0);
    const int under_y = static_cast<int>(y + geist24->baseline + 1);
    int red = 0;
    for (int px = static_cast<int>(under_left) + 1; px < static_cast<int>(under_right) - 1; ++px) {
        const uint8_t* c = at(p, px, under_y);
        red += c[0] == 255 && c[1] == 0 && c[2] == 0;
    }
    EXPECT_EQ(red, static_cast<int>(under_right) - 1 - (static_cast<int>(under_left) + 1));
    // The underlined run's letters are red, the plain ones white.
    ink_t run_ink =
        ink_of(p, static_cast<int>(under_left) + 1, static_cast<int>(y), static_cast<int>(under_right) - 1, under_y);
    ink_t plain_ink =
        ink_of(p, static_cast<int>(x), static_cast<int>(y), static_cast<int>(under_left) - 1, under_y + 3);
    EXPECT_GT(run_ink.sum, 0);
    for (int yy = static_cast<int>(y); yy < under_y; ++yy)
        for (int xx = static_cast<int>(under_left) + 1; xx < static_cast<int>(under_right) - 1; ++xx)
            ASSERT_EQ(at(p, xx, yy)[1], 0) << xx << "," << yy;
    int white = 0;
    for (int yy = static_cast<int>(y); yy < under_y; ++yy)
        for (int xx = static_cast<int>(x); xx < static_cast<int>(under_left) - 1; ++xx)
            white += at(p, xx, yy)[0] == 255 && at(p, xx, yy)[1] == 255 && at(p, xx, yy)[2] == 255;
    EXPECT_GT(plain_ink.sum, 0);
    EXPECT_GT(white, 10);
    // Strike-through: a full row of white across the struck run at its height.
    const float strike_left = x + font_measure(geist24, "plain under ", 0, 0);
    const int strike_y = static_cast<int>(std::floor(y + geist24->baseline - 0.3f * geist24->baseline + 0.5f));
    for (int px = static_cast<int>(strike_left) + 1; px < static_cast<int>(x + font_measure(geist24, text, 0, 0)) - 1;
         ++px)
        ASSERT_EQ(at(p, px, strike_y)[1], 255) << px;
}

TEST_F(TextDrawing, RectanglesAlignShortenAndClip) {
    const std::string_view text = "A rather long table name that will not fit";
    const rect_t rect{100, 400, 120, 30};
    float width =
        draw_text_in_rect(geist24, text, rect, WHITE, text_overflow_t::ELLIPSIS, text_align_t::RIGHT, 0, {}, 0, {});
    EXPECT_LE(width, rect.w);
    ink_t right = ink_of(frame());
    EXPECT_LE(right.right, 220);
    EXPECT_GE(right.right, 212);  // the ellipsis ends at the right edge
    EXPECT_GE(right.left, 100);

    draw_text_in_rect(geist24, text, rect, WHITE, text_overflow_t::CLIP, text_align_t::LEFT, 0, {}, 0, {});
    ink_t clipped = ink_of(frame());
    EXPECT_GE(clipped.left, 100);
    EXPECT_LE(clipped.right, 219);
    EXPECT_GE(clipped.right, 214);  // cut letters reach the edge

    EXPECT_EQ(draw_text_in_rect(geist24, text, {100, 400, 12, 30}, WHITE, text_overflow_t::ELLIPSIS_OR_EMPTY,
                                text_align_t::LEFT, 0, {}, 0, {}),
              0);
    EXPECT_TRUE(draw_list().vertices.empty());
    EXPECT_DEATH(draw_text_in_rect(geist24, text, rect, WHITE, text_overflow_t::WRAP, text_align_t::LEFT, 0, {}, 0, {}),
                 "draws one line");
}

TEST_F(TextDrawing, LongMarkedTextsDrawOnlyWhatTheClipShows) {
    std::string text;
    while (text.size() < 6000) text += "SELECT name, total FROM orders WHERE id = 42; ";
    std::vector<boxel_mark_t> marks;
    for (int64_t at = 0; at < static_cast<int64_t>(text.size()); at += 1024)
        marks.push_back(
            {at, font_measure(geist24, std::string_view(text).substr(0, static_cast<size_t>(at)), 0, 0), at});
    const float full = font_measure(geist24, text, 0, 0);
    // Scrolled far to the right: the line starts well left of the window.
    const float x = -static_cast<float>(marks[3].x) - 100;
    float width = draw_text_at(geist24, text, x, 100, WHITE, 0, 0, {}, 0, 0, marks);
    EXPECT_EQ(width, full);
    // Only about a window's width of letters became quads.
    EXPECT_LT(draw_list().vertices.size(), 6u * 250);
    EXPECT_GT(draw_list().vertices.size(), 6u * 40);
    ink_t ink = ink_of(frame());
    EXPECT_LE(ink.left, 2);
    EXPECT_GE(ink.right, 780);  // up to the window's right edge, give or take a space
    // A text of 1024 bytes ignores its marks and draws every letter.
    std::string_view short_text = std::string_view(text).substr(0, 1024);
    std::vector<boxel_mark_t> one = {{0, 0, 0}};
    draw_text_at(geist24, short_text, 0, 100, WHITE, 0, 0, {}, 0, 0, one);
    EXPECT_GT(draw_list().vertices.size(), 6u * 700);
    draw_list_empty();
}

}  // namespace
