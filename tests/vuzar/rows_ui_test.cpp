// Rows drawn into the offscreen target: three selected rows joined below, above and below, and
// above make one block, rounded only at its outer corners, and one outline without inner edges
// when their list does not hold the focus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "vuzar/offscreen.h"
#include "vuzar/theme/theme.h"
#include "vuzar/theme/theme_mode.h"
#include "vuzar/widgets/rows.h"

using namespace vuzar;

namespace rows_ui_test {

constexpr color_t BACKGROUND{0, 0, 0, 1};

class RowLooks : public offscreen::fixture_t {
  protected:
    void SetUp() override {
        offscreen::fixture_t::SetUp();
        theme_reset();
        theme_copy_for_frame();
    }
    // Three 28-high rows from y 100, x 100 to 300: the highlight rects of one block.
    std::vector<uint8_t> block(bool unfocused) {
        for (int i = 0; i < 3; ++i) {
            const rect_t r{100, 100 + 28.0f * static_cast<float>(i), 200, 28};
            draw_row_back(r, 7, true, false, false, false, i > 0, i < 2, unfocused);
        }
        return offscreen::frame(BACKGROUND);
    }
    // Whether the pixel shows the colour (to within rounding) rather than the black background.
    static bool shows(const std::vector<uint8_t>& pixels, int x, int y, color_t c) {
        offscreen::rgba_t p = at(pixels, x, y);
        auto near = [](uint8_t got, float want) { return std::abs(got - std::lround(want * 255)) <= 2; };
        return near(p[0], c.r) && near(p[1], c.g) && near(p[2], c.b);
    }
};

TEST_F(RowLooks, JoinedSelectionsAreOneBlock) {
    const color_t fill = frame_colors().row_selected;
    const std::vector<uint8_t> pixels = block(false);
    struct {
        int x, y;
        bool filled;
        const char* where;
    } cases[] = {
        {100, 100, false, "outer top-left corner, rounded"},
        {299, 183, false, "outer bottom-right corner, rounded"},
        {200, 100, true, "top edge"},
        {200, 127, true, "above the first join"},
        {200, 128, true, "below the first join"},
        {100, 128, true, "inner corner at the join, square"},
        {299, 155, true, "inner corner at the second join, square"},
        {200, 183, true, "bottom edge"},
    };
    for (const auto& c : cases) EXPECT_EQ(shows(pixels, c.x, c.y, fill), c.filled) << c.where;
}

TEST_F(RowLooks, AnUnfocusedBlockIsOneOutline) {
    const color_t line = frame_colors().row_selected_unfocused;
    const std::vector<uint8_t> pixels = block(true);
    struct {
        int x, y;
        bool drawn;
        const char* where;
    } cases[] = {
        {200, 100, true, "top edge"},
        {200, 183, true, "bottom edge"},
        {200, 127, false, "no edge above the join"},
        {200, 128, false, "no edge below the join"},
        {200, 150, false, "the inside"},
        {100, 128, true, "the left side runs through the join"},
        {299, 156, true, "the right side runs through the join"},
        {100, 100, false, "outer corner, rounded"},
    };
    for (const auto& c : cases) EXPECT_EQ(shows(pixels, c.x, c.y, line), c.drawn) << c.where;
}

}  // namespace
