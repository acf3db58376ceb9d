// Drawing the lines of a laid-out text box into an 800 by 600 offscreen target: only the lines
// that the clip shows put ink on the screen, and empty lines still take their room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offscreen.h"
#include "text_fonts.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/text/font.h"
#include "vuzar/text/lines.h"

using namespace vuzar;

namespace text_lines_ui_test {

constexpr color_t BACKGROUND{0, 0, 0, 1}, WHITE{1, 1, 1, 1};

// The rows (top, bottom inclusive) of every band of ink down the frame.
std::vector<std::pair<int, int>> ink_rows(const std::vector<uint8_t>& pixels) {
    std::vector<std::pair<int, int>> bands;
    bool inside = false;
    for (int y = 0; y < 600; ++y) {
        bool ink = false;
        for (int x = 0; x < 800 && !ink; ++x) {
            offscreen::rgba_t p = offscreen::at(pixels, x, y);
            ink = p[0] + p[1] + p[2] > 0;
        }
        if (ink && !inside) bands.push_back({y, y});
        if (ink) bands.back().second = y;
        inside = ink;
    }
    return bands;
}

TEST(TextLinesDrawing, OnlyVisibleLinesAreDrawnAndEmptyLinesAdvance) {
    ASSERT_TRUE(offscreen::open());
    text_fonts::set_up();
    draw_list_empty();
    clip_stack_empty();
    font_t* font = font_get("Geist", 16, 0, font_kind_t::UI);
    std::string text;
    for (int i = 0; i < 20; ++i) text += i % 4 == 3 ? "\n" : "Line of text " + std::to_string(i) + "\n";
    boxel_t b;
    text_options_t options;
    options.line_height = 30;
    boxel_begin(b, 800, 600);
    boxel_text(b, 1, text, font, measure_text, options);
    boxel_end(b);
    text_lines_t lines = p_text_lines(b, boxel_p_box(b, 1) - b.boxes.data());
    ASSERT_EQ(lines.lines.size(), 20u);

    draw_text_lines(font, text, lines, WHITE, {0, 0, 800, 600}, false, {}, 0);
    std::vector<std::pair<int, int>> all = ink_rows(offscreen::frame(BACKGROUND));
    draw_list_empty();
    EXPECT_EQ(all.size(), 15u);  // every fourth line is empty
    ASSERT_GE(all.size(), 4u);
    EXPECT_NEAR(all[3].first - all[0].first, 4 * 30, 1);  // line 4 comes after the empty line 3

    size_t everything = 0;
    draw_text_lines(font, text, lines, WHITE, {0, 0, 800, 600}, true, {}, 0);
    everything = draw_list().vertices.size();
    draw_list_empty();
    draw_text_lines(font, text, lines, WHITE, {0, 300, 800, 60}, true, {}, 0);
    size_t clipped = draw_list().vertices.size();
    draw_list_empty();
    EXPECT_GT(clipped, 0u);
    EXPECT_LT(clipped * 3, everything);
    boxel_destroy(b);
}

}  // namespace
