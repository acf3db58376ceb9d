// Scroll areas without a display: the largest offset and clamping, glides, wheel routing to the
// latest area under the pointer, scrolling ranges into view and edge scrolling, each as a
// table over a hand-made scroll state.
#include "vuzar/widgets/scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit_frames.h"
#include "vuzar/widgets/scrollbars.h"

using namespace vuzar;

namespace scroll_test {

// An area at rect seen whole, content of the given size, scrolling along y (and x when asked).
scroll_t area(rect_t rect, float content_w, float content_h, bool x = false) {
    scroll_t s;
    s.rect = s.clip = s.fixed_clip = rect;
    s.content_size = {content_w, content_h};
    s.axes = {x, true};
    return s;
}

struct max_case_t {
    const char* name;
    rect_t rect;
    rect_t clip;
    float content;
    float expected;
};

TEST(Scroll, LargestOffset) {
    const rect_t r{0, 10.3f, 50, 100};
    const max_case_t cases[] = {
        {"fits", r, r, 100, 0},
        {"over by 0.01 counts as fitting", r, r, 100.01f, 0},
        {"both ends snapped", r, r, 150.6f, 51},
        {"both ends on one pixel", {0, 0.2f, 50, 100}, {0, 0.2f, 50, 100}, 100.2f, 0},
        {"a clip cuts the view", r, {0, 0, 50, 60.3f}, 150.6f, 101},
        {"a clip apart leaves the rect", r, {100, 0, 10, 10}, 150.6f, 51},
    };
    for (const max_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p_scroll_max_for(c.rect, c.clip, c.content, 1), c.expected);
    }
}

TEST(Scroll, ClampKeepsPositionsInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct clamp_case_t {
        const char* name;
        bool x_scrolls;
        float x, y;
        float want_x, want_y;
        bool changed;
    } cases[] = {
        {"in range", true, -10, -20, -10, -20, false},
        {"past the end", true, -500, -2000, -350, -900, true},
        {"before the start", true, 5, 1, 0, 0, true},
        {"a disabled axis reads 0", false, -10, -20, 0, -20, true},
        {"NaN becomes the clamped value", true, nan, -20, 0, -20, true},
    };
    for (const clamp_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_t s = area({0, 0, 50, 100}, 400, 1000, c.x_scrolls);
        s.position = {c.x, c.y};
        EXPECT_EQ(scroll_clamp(s), c.changed);
        EXPECT_EQ(s.position[0], c.want_x);
        EXPECT_EQ(s.position[1], c.want_y);
    }
    scroll_t s = area({0, 0, 50, 100}, 400, 1000);
    EXPECT_EQ(p_scroll_clamp(s, 1, nan), 0);
}

// Glides run on the frame clock: the glide tests set it.
struct frame_clock_t {
    frame_clock_t(double t) { frame_time_set(t); }
    ~frame_clock_t() { frame_time_set(0); }
};

TEST(Scroll, GlideEasesOverAThirdOfASecond) {
    frame_clock_t clock(5);
    scroll_t s = area({0, 0, 50, 100}, 50, 1000);
    scroll_glide_to(s, -200, 1);
    EXPECT_TRUE(s.glide.on);
    const struct {
        double at;
        float position;
        bool on;
    } samples[] = {{5.0, 0, true}, {5.15, -100, true}, {5.3, -200, false}};
    for (const auto& sample : samples) {
        scroll_glide_step(s, sample.at);
        EXPECT_FLOAT_EQ(s.position[1], sample.position) << sample.at;
        EXPECT_EQ(s.glide.on, sample.on) << sample.at;
    }
}

TEST(Scroll, GlideKeepsItsCourseYieldsToOthersAndClampsItsTarget) {
    frame_clock_t clock(5);
    scroll_t s = area({0, 0, 50, 100}, 50, 1000);
    scroll_glide_to(s, -200, 1);
    scroll_glide_step(s, 5.15);
    frame_time_set(5.15);
    scroll_glide_to(s, -200, 1);  // the same target: the glide goes on from its start
    EXPECT_EQ(s.glide.started, 5.0);
    s.position[1] -= 48;  // a wheel turn
    scroll_glide_step(s, 5.2);
    EXPECT_FALSE(s.glide.on);
    EXPECT_FLOAT_EQ(s.position[1], -148);

    scroll_glide_to(s, -5000, 1);
    EXPECT_EQ(s.glide.to, -900);
    scroll_glide_to(s, s.position[1], 1);  // to where it is: no glide
    EXPECT_FALSE(s.glide.on);
}

// ---- Wheel routing ---------------------------------------------------------------------------

class Wheel : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    ui_t& ui = k.ui;
    scroll_t outer = area({0, 0, 300, 300}, 300, 1000);
    scroll_t inner = area({50, 50, 100, 100}, 400, 400, true);
    scroll_t flat = area({0, 310, 300, 100}, 900, 100, true);

    // Lays out boxes for the areas (the inner one inside the outer), then lists the areas as
    // the build would have.
    void SetUp() override {
        k.body = [&] {
            boxel_box_config_t c;
            c.width = boxel_fixed(300);
            c.height = boxel_fixed(300);
            c.direction = boxel_direction_t::TOP_TO_BOTTOM;
            boxel_box_begin(ui.layout, p_id("outer"), c);
            c.width = c.height = boxel_fixed(100);
            boxel_box_begin(ui.layout, p_id("inner"), c);
            boxel_box_end(ui.layout);
            boxel_box_end(ui.layout);
            boxel_box_begin(ui.layout, p_id("flat"), c);
            boxel_box_end(ui.layout);
        };
        k.build();
        outer.id = p_id("outer");
        inner.id = p_id("inner");
        flat.id = p_id("flat");
        flat.axes = {true, false};
        ui.scroll_areas = {&outer, &inner, &flat};
    }
    gesture_t wheel(float x, float y, float dy, bool shift = false) {
        gesture_t g;
        g.x = x;
        g.y = y;
        g.dy = dy;
        g.shift = shift;
        input_gesture(ui, g);
        return ui.input.gestures.back();
    }
};

TEST_F(Wheel, TheInnerAreaUnderThePointerScrolls) {
    gesture_t g = wheel(60, 60, -48);
    EXPECT_EQ(g.target, inner.id);
    EXPECT_TRUE(g.scrolled);
    EXPECT_EQ(inner.position[1], -48);
    EXPECT_EQ(outer.position[1], 0);
    EXPECT_EQ(wheel(200, 200, -48).target, outer.id);
    EXPECT_EQ(outer.position[1], -48);
}

TEST_F(Wheel, ShiftOrAHorizontalOnlyAreaScrollsSideways) {
    wheel(60, 60, -48, true);
    EXPECT_EQ(inner.position[0], -48);
    EXPECT_EQ(inner.position[1], 0);
    wheel(20, 350, -48);
    EXPECT_EQ(flat.position[0], -48);
}

TEST_F(Wheel, AnAreaThatFitsIsNoTargetAndALaterGestureBoxWins) {
    inner.content_size = {100, 100};
    EXPECT_EQ(wheel(60, 60, -48).target, outer.id);
    gesture_box_t box;
    box.id = p_id("canvas");
    box.takes_scroll = true;
    box.rect = box.clip = {50, 50, 100, 100};
    box.walk_order = 100;
    ui.gesture_boxes.push_back(box);
    gesture_t g = wheel(60, 60, -48);
    EXPECT_EQ(g.target, box.id);
    EXPECT_FALSE(g.scrolled);
    EXPECT_EQ(outer.position[1], -48);  // only the first turn
}

// ---- Ranges, boxes and edges -----------------------------------------------------------------

TEST(ScrollShow, RangeIntoView) {
    struct range_case_t {
        const char* name;
        float position;
        float glide_to;  // 0: no glide
        float from, to, margin, view;
        float content;
        bool moved;
        float want;
    } cases[] = {
        {"forward until the end shows", 0, 0, 150, 180, 0, 0, 1000, true, -80},
        {"back until the start shows", -160, 0, 150, 180, 0, 0, 1000, true, -150},
        {"already in view", 0, 0, 20, 50, 0, 0, 1000, false, 0},
        {"the margin shows too", 0, 0, 150, 180, 8, 0, 1000, true, -88},
        {"longer than the window, forward: ends align", 0, 0, 100, 350, 0, 0, 1000, true, -250},
        {"longer than the window, back: starts align", -400, 0, 100, 350, 0, 0, 1000, true, -100},
        {"the window inside the range", -150, 0, 100, 350, 0, 0, 1000, false, -150},
        {"limited to the largest offset", 0, 0, 250, 260, 0, 0, 200, true, -100},
        {"a given view", 0, 0, 60, 70, 0, 50, 1000, true, -20},
        {"measured from a glide's target", 0, -300, 320, 380, 0, 0, 1000, false, 0},
    };
    for (const range_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_t s = area({0, 0, 50, 100}, 50, c.content);
        s.position[1] = c.position;
        if (c.glide_to != 0) s.glide = {true, 1, 0, c.glide_to, c.position, 0};
        EXPECT_EQ(scroll_to_show_range(s, c.from, c.to, 1, c.margin, c.view, false), c.moved);
        EXPECT_EQ(s.position[1], c.want);
        EXPECT_EQ(s.glide.on, c.glide_to != 0);  // a range in view leaves the glide alone
    }
}

TEST(ScrollShow, ABoxComesIntoViewOnlyIfItFitsWhenAsked) {
    scroll_t s = area({0, 0, 50, 100}, 50, 1000);
    s.position[1] = -100;
    s.laid_out_offset = {0, -100};
    rect_t tall{0, 150, 50, 150};  // content 250..400
    EXPECT_FALSE(scroll_to_show_box(s, tall, 0, true));
    EXPECT_TRUE(scroll_to_show_box(s, tall, 0, false));
    EXPECT_EQ(s.position[1], -300);
}

TEST(ScrollShow, EdgeScrolling) {
    struct edge_case_t {
        const char* name;
        float x, y;
        float position;
        float px;
        float want;
    } cases[] = {
        {"at the bottom edge", 100, 200, -100, 1, -136},    {"beyond the edge", 100, 260, -100, 1, -136},
        {"halfway into the zone", 100, 180, -100, 1, -118}, {"40 px inside", 100, 160, -100, 1, -100},
        {"at the top edge", 100, 0, -100, 1, -64},          {"stops at the start", 100, 0, 0, 1, 0},
        {"stops at the end", 100, 200, -800, 1, -800},      {"outside across the axis", 250, 200, -100, 1, -100},
        {"twice the scale", 100, 200, -100, 2, -172},
    };
    for (const edge_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_t s = area({0, 0, 200, 200}, 200, 1000);
        s.position[1] = c.position;
        EXPECT_EQ(drag_scroll_step(s, c.x, c.y, 0.1f, c.px), c.want != c.position);
        EXPECT_FLOAT_EQ(s.position[1], c.want);
    }
}

// The frame key must change with everything an area shows, and only then.
TEST(ScrollKey, ChangesWithWhatTheAreaShows) {
    const scroll_t base = area({0, 0, 100, 100}, 100, 400);
    struct case_t {
        const char* name;
        void (*change)(scroll_t&);
        bool differs;
    };
    const case_t cases[] = {
        {"unchanged", [](scroll_t&) {}, false},
        {"the glide alone", [](scroll_t& s) { s.glide.to = -50; }, false},
        {"position", [](scroll_t& s) { s.position[1] = -1; }, true},
        {"content height", [](scroll_t& s) { s.content_size[1] = 401; }, true},
        {"rect", [](scroll_t& s) { s.rect.x = 1; }, true},
        {"clip", [](scroll_t& s) { s.clip.h = 99; }, true},
        {"fixed clip", [](scroll_t& s) { s.fixed_clip.w = 99; }, true},
        {"axes", [](scroll_t& s) { s.axes[0] = true; }, true},
        {"list bar", [](scroll_t& s) { s.list_scrollbar = true; }, true},
    };
    key_bytes_t before;
    scroll_key(base, before);
    for (const case_t& c : cases) {
        scroll_t changed = base;
        c.change(changed);
        key_bytes_t after;
        scroll_key(changed, after);
        EXPECT_EQ(before != after, c.differs) << c.name;
    }
}

}  // namespace scroll_test
