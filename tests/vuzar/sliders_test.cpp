// Slider and progress looks without a display: the track's fill at both ends of the fraction and
// the knob centred on the fill's end, overhanging the rect by its radius.
#include "vuzar/widgets/sliders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit_frames.h"
#include "theme_colours.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/theme/theme.h"

using namespace vuzar;

namespace sliders_test {

// The horizontal extent, in window pixels, of the vertices drawn in one theme colour.
struct extent_t {
    float left = 1e9f;
    float right = -1e9f;
};
extent_t extent_of(const std::string& colour) {
    extent_t e;
    for (const draw_vertex_t& v : draw_list().vertices) {
        if (v.color.a <= 0 || theme_colours::colour_name(v.color) != colour) continue;
        const float x = (v.position[0] + 1) / 2 * 640;  // device units across the 640 px window
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
    }
    return e;
}

TEST(Sliders, TrackFillAndKnob) {
    kit_test::kit_frames_t k;
    theme_colours::use_distinct_theme();
    const rect_t rect{100, 40, 200, 20};
    const struct {
        float fraction;
        bool filled;
    } cases[] = {{0, false}, {0.25f, true}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        widget_record_t record;
        record.config.number = c.fraction;
        draw_list_empty();
        draw_slider(k.ui, record, rect);
        const extent_t track = extent_of("control_bg");
        EXPECT_NEAR(track.left, 100, 0.5);
        EXPECT_NEAR(track.right, 300, 0.5);
        const extent_t fill = extent_of("accent");
        EXPECT_EQ(fill.right > fill.left, c.filled);
        if (c.filled) {
            EXPECT_NEAR(fill.right, 100 + 200 * c.fraction, 0.5);
        }
        const extent_t knob = extent_of("text");
        EXPECT_NEAR((knob.left + knob.right) / 2, 100 + 200 * c.fraction, 0.5);
        EXPECT_NEAR(knob.right - knob.left, 14, 0.5);

        draw_list_empty();
        draw_progress(k.ui, record, rect);
        EXPECT_EQ(extent_of("text").right, -1e9f);
        EXPECT_EQ(extent_of("accent").right > extent_of("accent").left, c.filled);
    }
    draw_list_empty();
    theme_reset();
    theme_copy_for_frame();
}

}  // namespace sliders_test
