// Scroll areas and their bars through whole frames without a display: the thumb's geometry as
// a table, track presses and drags, the list bar leaving the focus with its list, a bar that
// goes as soon as its content fits, the focused control scrolled into view, and the frames a
// glide asks for.
#include "vuzar/widgets/scrollbars.h"

#include <gtest/gtest.h>

#include "kit_frames.h"
#include "vuzar/input/input.h"
#include "vuzar/input/script_run.h"
#include "vuzar/widgets/scroll.h"

using namespace vuzar;

namespace scrollbars_test {

TEST(Scrollbars, ThumbGeometry) {
    struct thumb_case_t {
        const char* name;
        float view, content, position, least;
        float want_start, want_length;
    } cases[] = {
        {"the visible share", 100, 1000, 0, 16, 0, 20}, {"never shorter than the least", 10, 1000, 0, 16, 0, 16},
        {"a list bar's least", 10, 1000, 0, 12, 0, 12}, {"content 0 divides by 1", 100, 0, 0, 16, 0, 200},
        {"halfway", 100, 1000, -450, 16, 90, 20},       {"at the end", 100, 1000, -900, 16, 180, 20},
    };
    for (const thumb_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_t s;
        s.rect = s.clip = s.fixed_clip = {0, 0, 50, c.view};
        s.content_size = {50, c.content};
        s.axes = {false, true};
        s.position[1] = c.position;
        rect_t thumb = p_scrollbar_thumb(s, 1, {41, 0, 9, 200}, c.least);
        EXPECT_FLOAT_EQ(thumb.y, c.want_start);
        EXPECT_FLOAT_EQ(thumb.h, c.want_length);
        EXPECT_EQ(thumb.x, 41);
        EXPECT_EQ(thumb.w, 9);
    }
}

TEST(Scrollbars, BothBarsShownEachLeaveTheCorner) {
    scroll_t s;
    s.rect = s.clip = s.fixed_clip = {0, 0, 100, 100};
    s.content_size = {100, 500};
    s.axes = {true, true};
    EXPECT_EQ(p_scrollbar_box(s, 1, {91, 0, 9, 100}, 9).h, 100);  // only the vertical one shows
    s.content_size = {300, 500};
    EXPECT_EQ(p_scrollbar_box(s, 1, {91, 0, 9, 100}, 9).h, 91);
    EXPECT_EQ(p_scrollbar_box(s, 0, {0, 91, 100, 9}, 9).w, 91);
}

// A 200 x 200 area at the window's corner over a column of content; optionally a list inside a
// focusable box that takes the focus for what is pressed inside it.
struct area_scene_t {
    scroll_t scroll;
    float content = 1000;
    bool list = false;
    const id_t id = p_id("area");

    void build(ui_t& ui) {
        if (list) {
            control_t holder;
            holder.focusable = true;
            holder.focus_inside = true;
            holder.buttons = BUTTON_LEFT;
            boxel_box_config_t c;
            widget_begin(ui, LIST_HOLDER, p_id("list"), c, {}, holder);
        }
        scroll_decl_t decl;
        decl.width = boxel_fixed(200);
        decl.height = boxel_fixed(200);
        decl.list_scrollbar = list;
        scroll_begin(ui, id, scroll, decl);
        boxel_box_config_t c;
        c.width = boxel_fixed(150);
        c.height = boxel_fixed(content);
        boxel_box_begin(ui.layout, p_id("content"), c);
        boxel_box_end(ui.layout);
        scroll_end(ui);
        if (list) boxel_box_end(ui.layout);
    }
    id_t bar() const { return id_mix(id, static_cast<int64_t>(scrollbar_part_t::VERTICAL)); }

    static inline const widget_kind_t LIST_HOLDER{"list holder"};
};

class AreaFrames : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    area_scene_t scene;
    void SetUp() override {
        k.body = [&] { scene.build(k.ui); };
        k.build();
        k.build();  // the bars see the laid-out area
    }
};

TEST_F(AreaFrames, ATrackPressCentresTheThumbThere) {
    k.button(true, 195, 100);
    k.frame();
    // thumb 40 of 200: its centre under y 100 is half the free track, half the offset 800
    EXPECT_EQ(scene.scroll.position[1], -400);
    k.button(false, 195, 100);
    k.frame();
    EXPECT_EQ(scene.scroll.position[1], -400);
}

TEST_F(AreaFrames, AOnePixelDragMovesTheContentAtOnce) {
    k.button(true, 195, 10);  // on the thumb: no jump
    k.frame();
    EXPECT_EQ(scene.scroll.position[1], 0);
    k.move(195, 11);
    EXPECT_EQ(scene.scroll.position[1], -5);  // 1 px of a free track of 160 over 800
}

TEST_F(AreaFrames, ABarGoesAndStopsTakingTheMouseAsSoonAsItsContentFits) {
    const control_t* bar = p_control(k.ui.input, scene.bar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->buttons, BUTTON_LEFT);
    scene.content = 200.01f;
    k.build();
    bar = p_control(k.ui.input, scene.bar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->buttons, 0);
    EXPECT_FALSE(p_scrollbar_shown(scene.scroll, 1));
}

TEST(Scrollbars, AfterAListBarPressTheFocusIsOnTheList) {
    kit_test::kit_frames_t k;
    area_scene_t scene;
    scene.list = true;
    k.body = [&] { scene.build(k.ui); };
    k.build();
    k.build();
    k.button(true, 195, 10);  // the list bar, 10 px wide at the right edge
    k.frame();
    EXPECT_EQ(k.ui.input.focus_id, p_id("list"));
    k.move(195, 20);
    EXPECT_LT(scene.scroll.position[1], 0);  // the drag still works
}

// ---- The focused control into view -----------------------------------------------------------

widget_kind_t row_kind() {
    widget_kind_t k;
    k.name = "focus row";
    k.mouse = [](ui_t&, const control_t&, const mouse_event_t&) { return true; };
    return k;
}
const widget_kind_t FOCUS_ROW = row_kind();

// Rows of focusable controls in an area 200 high, optionally below a 250 px spacer inside an
// outer area 300 high.
struct rows_scene_t {
    scroll_t outer;
    scroll_t inner;
    bool nested = false;
    float row_height = 60;

    static id_t row(int64_t i) { return id_mix(p_id("row"), i); }
    void build(ui_t& ui) {
        scroll_decl_t decl;
        decl.width = boxel_fixed(200);
        if (nested) {
            decl.height = boxel_fixed(300);
            scroll_begin(ui, p_id("outer"), outer, decl);
            boxel_box_config_t spacer;
            spacer.height = boxel_fixed(250);
            boxel_box_begin(ui.layout, p_id("spacer"), spacer);
            boxel_box_end(ui.layout);
        }
        decl.height = boxel_fixed(200);
        scroll_begin(ui, p_id("inner"), inner, decl);
        for (int64_t i = 0; i < 10; ++i) {
            control_t c;
            c.focusable = true;
            c.focus_on_press = true;
            c.buttons = BUTTON_LEFT;
            boxel_box_config_t box;
            box.width = boxel_fixed(150);
            box.height = boxel_fixed(row_height);
            widget_begin(ui, FOCUS_ROW, row(i), box, {}, c);
            boxel_box_end(ui.layout);
        }
        scroll_end(ui);
        if (nested) scroll_end(ui);
    }
};

class FocusIntoView : public testing::Test {
  protected:
    kit_test::kit_frames_t k;
    rows_scene_t scene;
    void start() {
        k.body = [&] { scene.build(k.ui); };
        k.build();
        k.build();
    }
    void focus_row(int64_t i, bool by_keyboard) {
        focus(k.ui, rows_scene_t::row(i), by_keyboard);
        k.frame();
    }
};

TEST_F(FocusIntoView, AClickNeverScrollsTabDoesWithAMargin) {
    start();
    k.click(50, 190);  // row 3, partly shown
    EXPECT_EQ(k.ui.input.focus_id, rows_scene_t::row(3));
    EXPECT_EQ(scene.inner.position[1], 0);
    k.key(KEY_TAB);
    k.frame();
    EXPECT_EQ(k.ui.input.focus_id, rows_scene_t::row(4));
    EXPECT_EQ(scene.inner.position[1], -(300 + 8 - 200));
}

TEST_F(FocusIntoView, AnOversizedControlScrollsOnlyInKeyboardMode) {
    scene.row_height = 300;
    start();
    focus_row(1, false);
    EXPECT_EQ(scene.inner.position[1], 0);
    focus_row(2, true);
    EXPECT_EQ(scene.inner.position[1], -(900 + 8 - 200));  // its end shows
}

TEST_F(FocusIntoView, OuterAreasShowWhatShowsOfTheInnerOne) {
    scene.nested = true;
    start();
    focus_row(4, true);
    // The inner area, cut to 50 px by the outer one, shows the row's end against its whole
    // height; the outer one then brings that part of the inner area into view.
    EXPECT_EQ(scene.inner.position[1], -(300 + 8 - 200));
    EXPECT_EQ(scene.outer.position[1], -(250 + 300 - 108 + 8 - 300));
}

// ---- Frames asked for -------------------------------------------------------------------------

// The area, built twice, scrolling at its edges while a press is held.
struct ScrollFrames : testing::Test {
    kit_test::kit_frames_t k;
    area_scene_t scene;
    ScrollFrames() {
        k.body = [&] {
            scene.build(k.ui);
            drag_scroll(k.ui, scene.scroll);
        };
        k.build();
        k.build();
    }
};

TEST_F(ScrollFrames, AGlideAsksForFramesOnlyWhileItMovesAnIdleAreaForNone) {
    auto frames_asked = [&](int64_t frames) {
        int64_t asked = 0;
        for (int64_t i = 0; i < frames; ++i) {
            asked += p_redraw_requested();
            frame_requests_reset();
            k.frame(1.0 / 60);
        }
        return asked + p_redraw_requested();
    };
    frame_requests_reset();
    EXPECT_EQ(frames_asked(120), 0);
    scroll_glide_to(scene.scroll, -300, 1);
    EXPECT_EQ(frames_asked(120), 18);
    EXPECT_EQ(scene.scroll.position[1], -300);
}

// A glide steps on the clock its frames' input was routed with, whatever time the machine took
// to build them: the view a click is routed against is the same on a slow machine as on a fast
// one.
TEST_F(ScrollFrames, AGlideStepsOnTheFramesClock) {
    k.frame();
    scroll_glide_to(scene.scroll, -200, 1);
    const struct {
        double seconds;  // of the next frame
        float position;
        bool on;
    } frames[] = {{0.075, -31.25f, true}, {0.075, -100, true}, {0.15, -200, false}};
    for (const auto& f : frames) {
        k.frame(f.seconds);
        EXPECT_FLOAT_EQ(scene.scroll.position[1], f.position) << f.seconds;
        EXPECT_EQ(scene.scroll.glide.on, f.on) << f.seconds;
    }
}

TEST_F(ScrollFrames, EdgeScrollingAsksForFramesOnlyWhileItMoves) {
    k.button(true, 100, 150);
    k.frame();
    int64_t asked = 0;
    for (int64_t i = 0; i < 40; ++i) {  // 4 s at the bottom edge; the 800 px take 2.3 s
        frame_requests_reset();
        k.move(100, 200, 0.1);
        asked += p_redraw_requested();
    }
    EXPECT_EQ(scene.scroll.position[1], -800);
    EXPECT_EQ(asked, 23);  // 36 px a frame
}

// A press held at the edge scrolls from the frame after its own: the press acts on the view the
// user saw, however long the frame before it lasted; the next frames move by the time it was held.
TEST_F(ScrollFrames, EdgeScrollingStartsTheFrameAfterThePress) {
    k.frame();
    k.button(true, 100, 200);
    k.frame(1.0);
    EXPECT_EQ(scene.scroll.position[1], 0) << "the press's own frame";
    k.frame(0.05);
    EXPECT_EQ(scene.scroll.position[1], -18) << "held for 0.05 s at 360 px/s";
    k.button(false, 100, 200);
    k.frame(1.0);
    k.button(true, 100, 200);
    k.frame(0.05);
    EXPECT_EQ(scene.scroll.position[1], -18) << "a second press";
}

}  // namespace scrollbars_test
